#pragma once

// Sorted, disjoint ranges of non-ASCII code points allowed in identifiers
// (generated: see identifier_tables.cpp).

#include <cstddef>

namespace vorn::ast {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

extern const CodePointRange kIdentifierStartRanges[];
extern const size_t kIdentifierStartRangeCount;
extern const CodePointRange kIdentifierContinueRanges[];
extern const size_t kIdentifierContinueRangeCount;

}  // namespace vorn::ast
