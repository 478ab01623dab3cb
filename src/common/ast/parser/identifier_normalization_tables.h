#pragma once

// The Unicode data of identifier normalisation (generated: see
// identifier_normalization_tables.cpp), each table sorted by code point.

#include <cstddef>
#include <cstdint>

namespace vorn::ast {

// A code point's full compatibility decomposition: `length` code points of
// kDecompositionCodePoints from `offset`.
struct Decomposition {
  char32_t code_point;
  uint16_t offset;
  uint8_t length;
};

struct CombiningClassRange {
  char32_t first;
  char32_t last;
  uint8_t combining_class;
};

// `first` followed by `second` composes to `composite`; sorted by both.
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

extern const Decomposition kDecompositions[];
extern const size_t kDecompositionCount;
extern const char32_t kDecompositionCodePoints[];
extern const CombiningClassRange kCombiningClassRanges[];
extern const size_t kCombiningClassRangeCount;
extern const Composition kCompositions[];
extern const size_t kCompositionCount;

}  // namespace vorn::ast
