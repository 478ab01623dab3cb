#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "treeshake/references_counter/count_records.h"

using vorn::treeshake::CountRecord;
using vorn::treeshake::CountRecords;

namespace {

std::string key_number(size_t number) { return "pkg.module_" + std::to_string(number % 97) + ".name_" + std::to_string(number); }

}  // namespace

// Records over many blocks (the later ones made ready on another thread), with a key
// longer than a block among them: each stays where it was appended, with its key and
// count, and they are listed in the order appended, also once moved to another owner.
TEST(CountRecords, RecordsOverManyBlocksStayInPlaceAndInOrder) {
  CountRecords records;
  std::vector<const CountRecord*> appended;
  const std::string long_key(3 << 20, 'x');
  const size_t count = 200000;  // about 8 MB of records: several blocks
  for (size_t number = 0; number < count; ++number) {
    appended.push_back(&records.append(number == count / 2 ? long_key : key_number(number), number));
  }
  ASSERT_EQ(records.size(), count);

  CountRecords moved(std::move(records));
  EXPECT_TRUE(records.empty());
  size_t number = 0;
  for (const auto& [key, value] : moved) {
    ASSERT_EQ(key, number == count / 2 ? long_key : key_number(number)) << number;
    ASSERT_EQ(value, number);
    ASSERT_EQ(appended[number]->key(), key);
    ++number;
  }
  EXPECT_EQ(number, count);

  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.begin(), moved.end());
  // Cleared, the records start again from nothing.
  moved.append("a.b", 7);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ((*moved.begin()).first, "a.b");
}
