#pragma once

// How regenerated source looks: one level of indentation, the quote string literals
// prefer, and the line ending. Detected from the text a module was parsed from.

#include <string>

#include "common/ast/syntax/expr.h"

namespace vorn::ast {

struct Style {
  std::string indentation = "    ";
  Quote quote = Quote::Double;
  std::string line_ending = "\n";

  bool operator==(const Style&) const = default;
};

}  // namespace vorn::ast
