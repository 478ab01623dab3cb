#pragma once

// What the keys of a provider's bindings look like: the largest number of dots in a
// key, and for each first byte the lengths that occur (lengths of 63 and more share one
// mark). A name is resolved by looking up each of its prefixes that ends before a dot
// and the whole name; most of these cannot be keys, and the shapes tell so without
// hashing them. Keys are only ever added here: a key that has left the bindings (at
// the end of a definition) still passes, and its lookup then simply finds nothing.

#include <bitset>
#include <cstddef>
#include <string_view>

namespace vorn::ast {

class BindingKeyShapes {
 public:
  void add(std::string_view key) {
    size_t dots = 0;
    for (char c : key) dots += c == '.';
    if (dots > max_dots_) max_dots_ = dots;
    marks_.set(mark_of(key));
  }

  size_t max_dots() const { return max_dots_; }

  // False when no key added has the first byte and length of this one.
  bool may_be_key(std::string_view name) const { return marks_.test(mark_of(name)); }

 private:
  static constexpr size_t kLengths = 64;

  static size_t mark_of(std::string_view key) {
    size_t first = key.empty() ? 0 : static_cast<unsigned char>(key.front());
    size_t length = key.size() < kLengths ? key.size() : kLengths - 1;
    return first * kLengths + length;
  }

  size_t max_dots_ = 0;
  std::bitset<256 * kLengths> marks_;
};

}  // namespace vorn::ast
