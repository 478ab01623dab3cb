#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/collections/seeded_hash.h"

using vorn::seeded_hash_bytes;

// Every byte of a name, at every length that the hash reads in a different way (short
// reads, two overlapping words, 16-byte blocks and their tail), changes the hash.
TEST(SeededHash, EveryByteAndTheLengthMatter) {
  std::string text;
  for (int i = 0; i < 70; ++i) text += static_cast<char>('a' + i % 26);
  std::unordered_set<uint64_t> prefixes;
  for (size_t length = 0; length <= text.size(); ++length) {
    std::string name = text.substr(0, length);
    const uint64_t hash = seeded_hash_bytes(name);
    EXPECT_TRUE(prefixes.insert(hash).second) << "length " << length;
    EXPECT_EQ(seeded_hash_bytes(name), hash);
    for (size_t at = 0; at < length; ++at) {
      std::string changed = name;
      changed[at] ^= 0x01;
      EXPECT_NE(seeded_hash_bytes(changed), hash) << "length " << length << ", byte " << at;
    }
  }
  // Names that only differ by a trailing NUL byte.
  EXPECT_NE(seeded_hash_bytes(std::string_view("a\0", 2)), seeded_hash_bytes("a"));
}

// Tables take the low bits: dotted names that differ in a few characters spread over
// them as random values would (65536 names in 65536 buckets: the fullest holds about 8).
TEST(SeededHash, LowBitsOfSimilarNamesSpreadEvenly) {
  std::vector<uint32_t> buckets(1 << 16);
  for (int i = 0; i < (1 << 16); ++i) {
    ++buckets[seeded_hash_bytes("pkg.module.Class.name" + std::to_string(i)) & 0xFFFF];
  }
  EXPECT_LT(*std::max_element(buckets.begin(), buckets.end()), 16u);
}
