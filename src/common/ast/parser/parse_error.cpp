#include "common/ast/parser/parse_error.h"

namespace vorn::ast {

const char* parse_error_class_name(ParseErrorKind kind) {
  switch (kind) {
    case ParseErrorKind::Syntax:
      return "SyntaxError";
    case ParseErrorKind::Indentation:
      return "IndentationError";
    case ParseErrorKind::Tab:
      return "TabError";
  }
  return "SyntaxError";
}

namespace {

// The message between double quotes, with quotes and backslashes escaped, so that a
// reader of the rendering finds where it ends (messages may quote source text).
std::string quoted(const std::string& message) {
  std::string text = "\"";
  for (char c : message) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + '"';
}

}  // namespace

std::string ParseError::debug_rendering() const {
  return std::string("ParseError { kind: ") + parse_error_class_name(kind) + ", message: " + quoted(message) +
         ", range: " + std::to_string(range.start) + ".." + std::to_string(range.end) + " }";
}

}  // namespace vorn::ast
