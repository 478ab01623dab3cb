#include <algorithm>
#include <array>
#include <cstddef>

#include "common/ast/providers/fully_qualified_name_provider/builtin_names.h"

namespace vorn::ast {

namespace {

// For each first byte, where the builtin names that begin with it lie in the sorted
// table (names sorted by bytes keep a first byte together).
struct FirstByteRanges {
  std::array<size_t, 257> begins{};

  FirstByteRanges() {
    std::span<const std::string_view> names = builtin_names();
    size_t index = 0;
    for (size_t byte = 0; byte < 256; ++byte) {
      begins[byte] = index;
      while (index < names.size() && static_cast<unsigned char>(names[index].front()) == byte) ++index;
    }
    begins[256] = index;
  }
};

}  // namespace

bool is_builtin_name(std::string_view name) {
  // Most names asked about are dotted, and no builtin name is.
  if (name.empty() || name.find('.') != std::string_view::npos) return false;
  static const FirstByteRanges ranges;
  std::span<const std::string_view> names = builtin_names();
  auto first = static_cast<unsigned char>(name.front());
  auto begin = names.begin() + static_cast<std::ptrdiff_t>(ranges.begins[first]);
  auto end = names.begin() + static_cast<std::ptrdiff_t>(ranges.begins[first + 1]);
  return std::binary_search(begin, end, name);
}

}  // namespace vorn::ast
