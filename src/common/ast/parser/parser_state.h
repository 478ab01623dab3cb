#pragma once

// The recursive-descent parser's state and rule functions. One function per grammar rule,
// named after the rule; the rules live in parser_statements.cpp, parser_expressions.cpp,
// parser_patterns.cpp, parser_targets.cpp and parser_strings.cpp.
//
// Errors: a rule that meets a syntax error throws `ParseFailure`; `parse_module` catches
// it once and returns the error as a value. The happy path pays nothing for this.
//
// Nesting: `depth_` counts the nesting of the node being built (blocks, bracketed and
// prefix-operator recursion, and the left spines that operator and trailer loops build
// without recursion). Going past kMaxNestingDepth is a syntax error, so neither the
// parser nor any recursive walk of the finished tree can overflow the stack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/parser/identifier_normalization.h"
#include "common/ast/parser/lexer.h"
#include "common/ast/parser/parse_error.h"
#include "common/ast/parser/parser.h"
#include "common/ast/parser/token.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

struct ParseFailure {
  ParseError error;
};

class Parser {
 public:
  // `tokens` is the lexer's full stream, trivia included, which the parser reads in place
  // (skipping trivia as it goes); `lex_error` is the lexical error that ended it early, in
  // which case a stand-in EndOfFile is appended to `tokens`.
  // `has_non_ascii_names`: some Name token holds a character outside ASCII.
  Parser(std::string_view text, std::vector<Token>& tokens, const std::optional<ParseError>& lex_error,
         bool has_non_ascii_names);

  ModModule parse_file();

 private:
  friend class DepthGuard;

  // ----- Tokens -----
  // pos_ is always at a grammar token (never trivia); previous_ at the grammar token
  // consumed last.
  TokenKind kind() const { return tokens_[pos_].kind; }
  TokenKind peek_kind(size_t ahead) const {
    size_t index = pos_;
    for (; ahead > 0; --ahead) {
      if (index + 1 >= tokens_.size()) return TokenKind::EndOfFile;
      do ++index; while (is_trivia(tokens_[index].kind));
    }
    return tokens_[index].kind;
  }
  Range range_of_previous() const { return tokens_[previous_].range; }
  const Token& token() const { return tokens_[pos_]; }
  Range range() const { return tokens_[pos_].range; }
  uint32_t start() const { return tokens_[pos_].range.start; }
  // The end of the last token consumed.
  uint32_t previous_end() const { return tokens_[previous_].range.end; }
  std::string_view text_of(const Token& t) const { return t.text(text_); }
  std::string_view token_text() const { return tokens_[pos_].text(text_); }
  // A name as the tree holds it: normalised, in a module whose names need it.
  std::string identifier(std::string_view text) const {
    return has_non_ascii_names_ ? normalize_identifier(text) : std::string(text);
  }
  bool at(TokenKind k) const { return kind() == k; }
  bool at_name(std::string_view name) const { return kind() == TokenKind::Name && token_text() == name; }
  // Stays at the final EndOfFile.
  void advance() {
    if (pos_ + 1 >= tokens_.size()) return;
    previous_ = pos_;
    do ++pos_; while (is_trivia(tokens_[pos_].kind));
  }
  // A place in the token stream to come back to, for the rules that try one reading and
  // fall back to another.
  struct Mark {
    size_t pos;
    size_t previous;
  };
  Mark mark() const { return Mark{pos_, previous_}; }
  void reset_to(Mark mark) {
    pos_ = mark.pos;
    previous_ = mark.previous;
  }
  bool eat(TokenKind k) {
    if (kind() != k) return false;
    advance();
    return true;
  }
  void expect(TokenKind k, const char* what);
  std::string take_name(const char* what);

  // ----- Errors -----
  [[noreturn]] void fail(std::string message, Range range, ParseErrorKind kind = ParseErrorKind::Syntax) const;
  [[noreturn]] void fail_here(std::string message) const { fail(std::move(message), range()); }
  [[noreturn]] void fail_invalid_syntax() const;

  // ----- Nesting -----
  // Records that a subtree reaching `height` levels below `depth_` was built; fails past the limit.
  void note_height(uint32_t height);

  // ----- Statements (parser_statements.cpp) -----
  void parse_statement(NodeList<Stmt>& out);
  void parse_simple_statements(NodeList<Stmt>& out);
  Stmt parse_simple_statement();
  NodeList<Stmt> parse_block(const char* after, uint32_t line_start);
  Stmt parse_expression_or_assignment();
  Stmt parse_return();
  Stmt parse_raise();
  Stmt parse_global_or_nonlocal();
  Stmt parse_delete();
  Stmt parse_assert();
  Stmt parse_import();
  Stmt parse_import_from();
  std::string parse_dotted_name();
  Stmt parse_type_alias();
  Stmt parse_decorated();
  Stmt parse_function_def(NodeList<Decorator> decorators, uint32_t async_start, bool is_async);
  Stmt parse_class_def(NodeList<Decorator> decorators);
  Stmt parse_if();
  Stmt parse_while();
  Stmt parse_for(uint32_t async_start, bool is_async);
  Stmt parse_with(uint32_t async_start, bool is_async);
  bool try_parse_parenthesized_with_items(NodeList<WithItem>& items);
  WithItem parse_with_item();
  Stmt parse_try();
  std::optional<Stmt> try_parse_match();
  MatchCase parse_match_case();
  NodeList<Stmt> parse_else_block();
  OptionalBox<TypeParams> parse_optional_type_params();
  uint32_t line_start_of(uint32_t offset) const;

  // A rule's node parsed straight into the place that keeps it: the end of a list, or a
  // box (see deferred.h).
  template <class T>
  T& parse_into(NodeList<T>& list, T (Parser::*rule)()) {
    return list.emplace_back(Deferred{[&] { return (this->*rule)(); }});
  }
  template <class T>
  Box<T> parse_boxed(T (Parser::*rule)()) {
    return Box<T>(Deferred{[&] { return (this->*rule)(); }});
  }

  // ----- Expressions (parser_expressions.cpp) -----
  Expr parse_star_expressions();
  Expr parse_star_expression();
  Expr parse_star_named_expression();
  Expr parse_named_expression();
  Expr parse_assignment_expression();
  Expr parse_expression();
  Expr parse_expression_unguarded();
  bool at_one_token_atom() const;
  bool at_lone_atom() const;
  Expr finish_conditional_expression(Expr body, uint32_t body_start);
  Expr parse_yield_or_star_expressions();
  Expr parse_yield_expression();
  bool at_primary_start() const;
  Expr parse_disjunction_from_primary();
  Expr parse_disjunction();
  void continue_disjunction(Expr& first, uint32_t first_start);
  Expr parse_conjunction();
  void continue_conjunction(Expr& first, uint32_t first_start);
  Expr parse_inversion();
  Expr parse_comparison();
  void continue_comparison(Expr& left, uint32_t left_start);
  bool comparison_operator_here() const;
  Expr finish_comparison(Expr left, uint32_t left_start);
  Expr parse_bitwise(int min_precedence);
  void continue_bitwise(Expr& left, uint32_t left_start, uint32_t height, uint32_t saved_high, int min_precedence);
  Expr parse_factor();
  Expr parse_power();
  void continue_power(Expr& base, uint32_t base_start);
  Expr parse_await();
  Expr parse_primary();
  static bool is_trailer_start(TokenKind token_kind);
  Expr parse_trailers(Box<Expr> object, uint32_t object_start);
  Expr parse_atom();
  Expr parse_parenthesized_atom();
  Expr parse_list_atom();
  Expr parse_brace_atom();
  Expr parse_lambda();
  Expr parse_slices();
  Expr parse_slice_element();
  Expr parse_slice();
  Expr finish_slice(OptionalBox<Expr> lower, uint32_t slice_start);
  Arguments parse_call_arguments();
  Parameters parse_parameters(bool is_lambda, TokenKind closing);
  Parameter parse_parameter(bool is_lambda, bool star_annotation);
  NodeList<Comprehension> parse_comprehension_clauses();
  bool at_comprehension() const {
    return kind() == TokenKind::For || (kind() == TokenKind::Async && peek_kind(1) == TokenKind::For);
  }
  bool at_expression_start() const;
  Expr finish_tuple(Expr first, uint32_t start, bool allow_star_elements, Expr (Parser::*element)());

  // ----- Targets (parser_targets.cpp) -----
  enum class TargetUse { Assign, AugAssign, Annotated, For, With, Delete, NamedExpr };
  Expr parse_star_targets();
  Expr parse_single_star_target();
  void check_target(Expr& expr, TargetUse use, bool top_level = true);
  [[noreturn]] void fail_target(const Expr& expr, TargetUse use);

  // ----- Patterns (parser_patterns.cpp) -----
  Pattern parse_patterns();
  Pattern parse_pattern();
  Pattern parse_or_pattern();
  Pattern parse_closed_pattern();
  Pattern parse_maybe_star_pattern();
  Pattern parse_sequence_pattern(TokenKind closing, uint32_t open_start);
  Pattern parse_mapping_pattern();
  Pattern parse_class_pattern(Expr cls);
  Expr parse_literal_expression_for_pattern();
  Expr parse_signed_number();
  Expr parse_name_or_attribute();
  std::string parse_capture_target_name();

  // ----- Strings (parser_strings.cpp) -----
  Expr parse_strings();
  std::string take_string_value(StringTokenShape& shape);
  FStringPart parse_interpolated_string_part(TokenKind end_kind, TokenKind middle_kind);
  void parse_interpolated_elements(NodeList<InterpolatedStringElement>& out, TokenKind middle_kind, bool in_format_spec,
                                   bool raw);
  InterpolationElement parse_interpolation(TokenKind middle_kind, bool raw);

  std::string_view text_;
  const std::vector<Token>& tokens_;  // every token, trivia included; EndOfFile last
  size_t pos_ = 0;
  size_t previous_ = 0;
  // Index of the first token the lexer did not reach (tokens_.size() when it reached the end).
  size_t lex_error_index_ = 0;
  std::optional<ParseError> lex_error_;
  bool has_non_ascii_names_ = false;

  // The end of the last line of simple statements, a trailing `;` included: where a
  // compound statement that ends with that line ends.
  uint32_t last_line_end_ = 0;

  uint32_t depth_ = 0;
  // The deepest level reached since it was last lowered (see note_height).
  uint32_t high_ = 0;
};

// Counts one level of nesting for the lifetime of a recursive rule call.
class DepthGuard {
 public:
  explicit DepthGuard(Parser& parser) : parser_(parser) {
    if (++parser_.depth_ > kMaxNestingDepth) parser_.fail_here("too many nested expressions or statements");
    if (parser_.depth_ > parser_.high_) parser_.high_ = parser_.depth_;
  }
  ~DepthGuard() { --parser_.depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  Parser& parser_;
};

}  // namespace vorn::ast
