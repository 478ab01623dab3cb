#include "common/ast/parser/parse_error.h"

namespace vorn::ast {

namespace {

const char* kind_name(ParseErrorKind kind) {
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

}  // namespace

std::string ParseError::debug_rendering() const {
  return std::string("ParseError { kind: ") + kind_name(kind) + ", message: \"" + message +
         "\", range: " + std::to_string(range.start) + ".." + std::to_string(range.end) + " }";
}

}  // namespace vorn::ast
