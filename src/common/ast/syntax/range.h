#pragma once

#include <cstdint>

namespace vorn::ast {

// Start and end byte offsets of a node or token in the module text (end exclusive).
struct Range {
  uint32_t start = 0;
  uint32_t end = 0;

  bool operator==(const Range&) const = default;
};

}  // namespace vorn::ast
