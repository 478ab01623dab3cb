#pragma once

// Tokens of the module text. The parser's module entry point returns them with the
// tree; the style detector reads indents, non-logical newlines, strings and f-string
// starts from them.

#include <cstdint>

#include "common/ast/syntax/range.h"

namespace vorn::ast {

enum class TokenKind : uint8_t {
  Name,
  Int,
  Float,
  Complex,
  String,  // a plain or bytes string, whole (prefix and quotes included)
  FStringStart,
  FStringMiddle,
  FStringEnd,
  TStringStart,
  TStringMiddle,
  TStringEnd,
  Comment,
  Newline,            // the end of a logical line
  NonLogicalNewline,  // a line break inside brackets, or on a blank or comment line
  Indent,
  Dedent,
  Operator,  // an operator or delimiter
  EndOfFile,
};

struct Token {
  TokenKind kind;
  Range range;
};

}  // namespace vorn::ast
