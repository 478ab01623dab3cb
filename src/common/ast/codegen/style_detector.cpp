#include "common/ast/codegen/style_detector.h"

#include <cstdint>

namespace vorn::ast {

namespace {

std::string_view token_text(const Token& token, std::string_view text) {
  if (token.range.start >= text.size() || token.range.end <= token.range.start) return {};
  return text.substr(token.range.start, token.range.end - token.range.start);
}

// Length of the Unicode white space character (the White_Space property) that starts
// at `i`, or 0. Line breaks end a line and so never count.
size_t white_space_length(std::string_view text, size_t i) {
  auto byte = [&](size_t k) -> uint8_t { return k < text.size() ? static_cast<uint8_t>(text[k]) : 0; };
  uint8_t b0 = byte(i);
  if (b0 == ' ' || b0 == '\t' || b0 == '\x0b' || b0 == '\x0c') return 1;
  if (b0 == 0xC2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;
  if (b0 == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3;  // U+1680
  if (b0 == 0xE2) {
    uint8_t b1 = byte(i + 1), b2 = byte(i + 2);
    if (b1 == 0x80 && b2 >= 0x80 && b2 <= 0x8A) return 3;                 // U+2000..U+200A
    if (b1 == 0x80 && (b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;  // U+2028, U+2029, U+202F
    if (b1 == 0x81 && b2 == 0x9F) return 3;                                // U+205F
  }
  if (b0 == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string detect_indentation(const std::vector<Token>& tokens, std::string_view text) {
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::Indent) continue;
    std::string_view indent = token_text(token, text);
    size_t form_feed = indent.rfind('\x0c');
    if (form_feed != std::string_view::npos) indent.remove_prefix(form_feed + 1);
    return std::string(indent);
  }
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::NonLogicalNewline) continue;
    size_t start = token.range.end;
    size_t end = start;
    while (size_t length = white_space_length(text, end)) end += length;
    // A form feed sets the column back to 0: it indents nothing, and a line holding
    // nothing else gives no indentation at all.
    std::string_view white_space = text.substr(start, end - start);
    size_t form_feed = white_space.rfind('\x0c');
    if (form_feed != std::string_view::npos) white_space.remove_prefix(form_feed + 1);
    if (!white_space.empty()) return std::string(white_space);
  }
  return "    ";
}

// The quote of a string token (`b'x'`, `rb"""x"""`) or f-string start token (`f'`,
// `Rf"""`), and whether it is triple-quoted.
struct TokenQuote {
  char quote = 0;
  bool triple = false;
};

TokenQuote quote_of(std::string_view token) {
  size_t i = 0;
  while (i < token.size() && token[i] != '\'' && token[i] != '"') ++i;
  if (i == token.size()) return {};
  char quote = token[i];
  bool triple = i + 2 < token.size() && token[i + 1] == quote && token[i + 2] == quote;
  return {quote, triple};
}

Quote detect_quote(const std::vector<Token>& tokens, std::string_view text) {
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::String && token.kind != TokenKind::FStringStart) continue;
    TokenQuote found = quote_of(token_text(token, text));
    if (found.quote == 0) continue;
    if (token.kind == TokenKind::String && found.triple) continue;
    return found.quote == '\'' ? Quote::Single : Quote::Double;
  }
  return Quote::Double;
}

std::string detect_line_ending(std::string_view text) {
  size_t i = text.find_first_of("\r\n");
  if (i == std::string_view::npos || text[i] == '\n') return "\n";
  if (i + 1 < text.size() && text[i + 1] == '\n') return "\r\n";
  return "\r";
}

}  // namespace

Style detect_style(const std::vector<Token>& tokens, std::string_view text) {
  Style style;
  style.indentation = detect_indentation(tokens, text);
  style.quote = detect_quote(tokens, text);
  style.line_ending = detect_line_ending(text);
  return style;
}

}  // namespace vorn::ast
