#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "treeshake/references_counter/count_records.h"
#include "treeshake/references_counter/nonzero_key_index.h"

using vorn::treeshake::CountRecords;
using vorn::treeshake::NonzeroKeyIndex;

namespace {

std::vector<std::string> listed(const NonzeroKeyIndex& index, std::string_view prefix) {
  std::vector<std::string> keys;
  index.for_each_key_with_prefix(prefix, [&](std::string_view key) { keys.emplace_back(key); });
  return keys;
}

std::vector<std::string> expected(const std::set<std::string>& keys, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& key : keys) {
    if (key.starts_with(prefix)) found.push_back(key);
  }
  return found;
}

}  // namespace

// One module's names, added a few at a time between questions, as the counter adds
// them statement by statement (and now and then many at once): a large unit sorted
// again and again, a few keys more each time, answers as a sorted set of every key does.
TEST(NonzeroKeyIndex, AUnitGrownAFewKeysAtATimeStaysInOrder) {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> letter('a', 'z'), batch(1, 4), length(1, 6);
  CountRecords records;
  NonzeroKeyIndex index;
  std::set<std::string> keys;
  const std::vector<std::string> prefixes = {"pkg.", "pkg.mod.", "pkg.mod.cls.", "pkg.mod.cls.a", "pkg.mod.cls.m",
                                             "pkg.mod.cls.zz", "pkg.mod.cls.q.", "pkg.other", ""};
  for (int round = 0; round < 300; ++round) {
    for (int added = round % 50 == 49 ? 80 : batch(random); added > 0; --added) {
      std::string key = "pkg.mod.cls.";
      for (int i = length(random); i > 0; --i) key += static_cast<char>(letter(random));
      // Now and then a key of another unit, or deeper in this one, or one that shares
      // more than eight bytes past the unit's name with others.
      if (round % 7 == 0) key = "pkg.other" + key.substr(11);
      if (round % 5 == 0) key += ".q";
      if (round % 3 == 0) key.insert(key.find_last_of('.') + 1, "long_shared_");
      if (round % 11 == 0) key.insert(key.find_last_of('.') + 1, "a_much_longer_shared_part_");
      if (!keys.insert(key).second) continue;
      index.insert(records.append(key, 1));
    }
    const std::string& prefix = prefixes[static_cast<size_t>(round) % prefixes.size()];
    ASSERT_EQ(listed(index, prefix), expected(keys, prefix)) << "round " << round << ", prefix '" << prefix << "'";
    EXPECT_EQ(index.has_key_with_prefix(prefix), !expected(keys, prefix).empty());
    EXPECT_EQ(index.count_keys_with_prefix(prefix, 5), std::min<size_t>(5, expected(keys, prefix).size()));
  }
  EXPECT_EQ(index.size(), keys.size());
  EXPECT_EQ(listed(index, "pkg.mod.cls."), expected(keys, "pkg.mod.cls."));
}
