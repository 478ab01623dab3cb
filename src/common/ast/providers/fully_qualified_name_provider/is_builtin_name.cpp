#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>

#include "common/ast/providers/fully_qualified_name_provider/builtin_names.h"

namespace vorn::ast {

namespace {

constexpr size_t kLengths = 32;

// Where the builtin names lie in the sorted table by first byte (names sorted by bytes
// keep a first byte together), and which lengths occur with each first byte: most
// names asked about are ruled out by these two without a comparison.
struct BuiltinNameIndex {
  std::array<size_t, 257> begins{};
  std::bitset<256 * kLengths> shapes;

  static size_t shape_of(std::string_view name) {
    size_t length = name.size() < kLengths ? name.size() : kLengths - 1;
    return static_cast<unsigned char>(name.front()) * kLengths + length;
  }

  BuiltinNameIndex() {
    std::span<const std::string_view> names = builtin_names();
    size_t index = 0;
    for (size_t byte = 0; byte < 256; ++byte) {
      begins[byte] = index;
      while (index < names.size() && static_cast<unsigned char>(names[index].front()) == byte) ++index;
    }
    begins[256] = index;
    for (std::string_view name : names) shapes.set(shape_of(name));
  }
};

}  // namespace

bool is_builtin_name(std::string_view name) {
  static const BuiltinNameIndex index;
  if (name.empty() || !index.shapes.test(BuiltinNameIndex::shape_of(name))) return false;
  // No builtin name is dotted.
  if (name.find('.') != std::string_view::npos) return false;
  std::span<const std::string_view> names = builtin_names();
  auto first = static_cast<unsigned char>(name.front());
  auto begin = names.begin() + static_cast<std::ptrdiff_t>(index.begins[first]);
  auto end = names.begin() + static_cast<std::ptrdiff_t>(index.begins[first + 1]);
  return std::binary_search(begin, end, name);
}

}  // namespace vorn::ast
