#pragma once

// The value of a string literal as Python sees it: its implicitly concatenated parts
// joined.

#include <string>

#include "common/ast/syntax/expr.h"

namespace vorn::ast {

inline std::string string_literal_text(const ExprStringLiteral& literal) {
  if (!literal.value.is_concatenated()) return literal.value.parts().front().value;
  std::string text;
  for (const StringLiteral& part : literal.value.parts()) text += part.value;
  return text;
}

}  // namespace vorn::ast
