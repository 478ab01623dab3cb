/*
 * Sets up a parse over a lexed token stream and turns its outcome, a module or the first error,
 * into a Result. parse_module lexes the text and builds a Parser on the lexer's own token vector,
 * which the constructor extends with an end-of-file token where needed; parse_file then reads
 * statements up to that token. Errors travel as a thrown ParseFailure, which parse_module catches.
 * A lexical error is held back until parsing reaches the place where the tokens stopped, so a
 * syntax error before it wins.
 */
#include "common/ast/parser/parser.h"

#include <algorithm>

#include "common/ast/parser/lexer.h"
#include "common/ast/parser/parser_state.h"

namespace vorn::ast {

Parser::Parser(std::string_view text, std::vector<Token>& tokens, const std::optional<ParseError>& lex_error,
               bool has_non_ascii_names)
    : text_(text), tokens_(tokens), lex_error_(lex_error), has_non_ascii_names_(has_non_ascii_names) {
  // After a lexical error the stream stops short: the parser runs on what there is, and
  // reaching the stand-in end of file below reports the lexical error instead.
  lex_error_index_ = tokens.size();
  if (lex_error_) {
    uint32_t at = lex_error_->range.start;
    tokens.push_back(Token{TokenKind::EndOfFile, Range{at, at}});
  } else if (tokens.empty() || tokens.back().kind != TokenKind::EndOfFile) {
    uint32_t end = static_cast<uint32_t>(text.size());
    tokens.push_back(Token{TokenKind::EndOfFile, Range{end, end}});
  }
  while (is_trivia(tokens_[pos_].kind)) ++pos_;
}

void Parser::fail(std::string message, Range range, ParseErrorKind kind) const {
  if (lex_error_ && pos_ >= lex_error_index_) throw ParseFailure{*lex_error_};
  throw ParseFailure{ParseError{kind, std::move(message), range}};
}

void Parser::fail_invalid_syntax() const {
  // fail throws on both of its paths, so no case runs on into the next.
  switch (kind()) {
    case TokenKind::Indent:
      fail("unexpected indent", range(), ParseErrorKind::Indentation);
    case TokenKind::Dedent:
      fail("unindent does not match any outer indentation level", range(), ParseErrorKind::Indentation);
    case TokenKind::EndOfFile:
      fail("unexpected EOF while parsing", range());
    default:
      fail("invalid syntax", range());
  }
}

void Parser::expect(TokenKind k, const char* what) {
  if (kind() == k) {
    advance();
    return;
  }
  if (kind() == TokenKind::Indent || kind() == TokenKind::EndOfFile || kind() == TokenKind::Dedent) fail_invalid_syntax();
  fail(std::string("expected '") + what + "'", range());
}

std::string Parser::take_name(const char* what) {
  if (kind() != TokenKind::Name) {
    if (is_keyword(kind()) || kind() == TokenKind::EndOfFile || kind() == TokenKind::Indent) fail_invalid_syntax();
    fail(std::string("expected ") + what, range());
  }
  std::string name = identifier(token_text());
  advance();
  return name;
}

void Parser::note_height(uint32_t height) {
  // With depth_ at 3000, a height of 500 still passes and 501 fails.
  if (depth_ + height > kMaxNestingDepth) fail_here("too many nested expressions or statements");
  high_ = std::max(high_, depth_ + height);
}

ModModule Parser::parse_file() {
  ModModule module;
  module.range = Range{0, static_cast<uint32_t>(text_.size())};
  while (kind() != TokenKind::EndOfFile) {
    parse_statement(module.body);
  }
  if (lex_error_) throw ParseFailure{*lex_error_};
  return module;
}

Result<ParsedModule, ParseError> parse_module(std::string_view text) {
  LexedModule lexed = lex_module(text);
  try {
    // On a lexical error the result is an error, so the stand-in EndOfFile that the
    // parser appends never reaches the caller.
    Parser parser(text, lexed.tokens, lexed.error, lexed.has_non_ascii_names);
    ModModule module = parser.parse_file();
    return ParsedModule{std::move(module), std::move(lexed.tokens)};
  } catch (ParseFailure& failure) {
    return make_err(std::move(failure.error));
  }
}

}  // namespace vorn::ast
