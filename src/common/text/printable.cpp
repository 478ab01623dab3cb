/*
 * Decides printability by binary search in a table of non-printable ranges, both ends included.
 */
#include "common/text/printable.h"

#include <algorithm>
#include <iterator>

namespace vorn {

namespace {

struct CodePointRange {
  uint32_t first;
  uint32_t last;
};

// Has to be sorted by `first` without overlaps, because is_printable tests a single range.
constexpr CodePointRange kNonPrintable[] = {
#include "common/text/non_printable_ranges.inc"
};

}  // namespace

bool is_printable(uint32_t code_point) {
  // Finds the first range that starts beyond the code point; only the one before it can contain
  // it.
  auto it = std::upper_bound(std::begin(kNonPrintable), std::end(kNonPrintable), code_point,
                             [](uint32_t cp, const CodePointRange& range) { return cp < range.first; });
  if (it == std::begin(kNonPrintable)) return true;
  --it;
  return code_point > it->last;
}

}  // namespace vorn
