#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "treeshake/references_counter/hash_set.h"

using vorn::treeshake::HashSet;

// Against std::set, with hashes that share their low bits (so that they collide in the
// table), repeated hashes, and the hash 0, which is the table's empty slot.
TEST(HashSetTest, HoldsWhatWasInsertedAndNothingElse) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 20; ++round) {
    HashSet set;
    std::set<uint64_t> expected;
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(0));
    const int count = 1 << round % 12;
    for (int i = 0; i < count; ++i) {
      uint64_t hash = random();
      if (i % 3 == 0) hash &= ~uint64_t{0xFFFF};  // low bits all clear
      if (i % 7 == 0) hash = 0;
      if (i % 5 == 0 && !expected.empty()) hash = *expected.begin();
      set.insert(hash);
      expected.insert(hash);
    }
    EXPECT_FALSE(set.empty());
    for (uint64_t hash : expected) EXPECT_TRUE(set.contains(hash)) << hash;
    for (int i = 0; i < 1000; ++i) {
      const uint64_t other = random();
      EXPECT_EQ(set.contains(other), expected.contains(other)) << other;
      const uint64_t colliding = other & ~uint64_t{0xFFFF};
      EXPECT_EQ(set.contains(colliding), expected.contains(colliding)) << colliding;
    }
  }
}
