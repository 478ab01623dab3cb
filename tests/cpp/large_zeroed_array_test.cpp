#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "treeshake/references_counter/large_zeroed_array.h"

using vorn::treeshake::LargeZeroedArray;

// Small arrays, arrays of huge pages, and arrays large enough to be cleared by several
// threads (in parts of whole huge pages, the last one shorter) all come out zeroed
// throughout, and writable. Largest first and each made again after it was written
// all over: once a large block was freed, the allocator hands out smaller ones from
// memory used before rather than fresh (zeroed) pages.
TEST(LargeZeroedArray, ComesOutZeroedAtEverySize) {
  constexpr size_t kMegabyte = size_t{1} << 20;
  const size_t sizes[] = {33 * kMegabyte, 17 * kMegabyte, 9 * kMegabyte + 8, 4 * kMegabyte, 3 * kMegabyte + 5, 2 * kMegabyte, 1000, 1};
  for (size_t bytes : sizes) {
    for (int round = 0; round < 4; ++round) {
      LargeZeroedArray<uint64_t> array(bytes / sizeof(uint64_t) + 1);
      ASSERT_EQ(array.size(), bytes / sizeof(uint64_t) + 1);
      ASSERT_TRUE(std::all_of(array.data(), array.data() + array.size(), [](uint64_t word) { return word == 0; }))
          << bytes << " bytes";
      // Written all over (and read back, so that the writes stay), for the next round
      // to be handed the same memory again.
      std::fill(array.data(), array.data() + array.size(), ~uint64_t{0});
      ASSERT_EQ(static_cast<size_t>(std::count(array.data(), array.data() + array.size(), ~uint64_t{0})), array.size());
    }
  }
}
