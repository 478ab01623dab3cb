#pragma once

// Hashing for maps and sets whose keys come from source files or from the caller:
// the seed is drawn once per process, so that no input can aim at a fixed hash
// function, and so that nothing observable comes to depend on iteration order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vorn {

uint64_t process_hash_seed();

// A fast 64-bit hash of bytes, mixed with the process seed.
uint64_t seeded_hash_bytes(std::string_view bytes);

struct SeededStringHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return static_cast<size_t>(seeded_hash_bytes(text)); }
  size_t operator()(const std::string& text) const { return (*this)(std::string_view(text)); }
  size_t operator()(const char* text) const { return (*this)(std::string_view(text)); }
};

struct StringEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

template <class V>
using StringMap = std::unordered_map<std::string, V, SeededStringHash, StringEqual>;
using StringSet = std::unordered_set<std::string, SeededStringHash, StringEqual>;

using TextMap = StringMap<std::string>;
using CountMap = StringMap<uint64_t>;
using TextSet = StringSet;

}  // namespace vorn
