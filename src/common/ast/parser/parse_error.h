#pragma once

// The first syntax error found in a module text: what was wrong and where.

#include <string>

#include "common/ast/syntax/range.h"

namespace vorn::ast {

enum class ParseErrorKind : uint8_t {
  Syntax,       // what CPython reports as SyntaxError
  Indentation,  // IndentationError
  Tab,          // TabError
};

// The name of the Python exception class for the kind ("SyntaxError", ...).
const char* parse_error_class_name(ParseErrorKind kind);

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::Syntax;
  std::string message;  // CPython's wording where we have it
  Range range;

  // Names the kind, the message and the range as start and end offsets.
  std::string debug_rendering() const;
};

}  // namespace vorn::ast
