#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "treeshake/references_counter/indexed_count_map.h"

using vorn::CountMap;
using vorn::treeshake::IndexedCountMap;

namespace {

// The answers by scanning the whole map, as the counter's rules define them.
bool scan_has_nonzero_key_with_prefix(const CountMap& counts, std::string_view prefix) {
  return std::any_of(counts.begin(), counts.end(),
                     [&](const auto& entry) { return entry.second != 0 && entry.first.starts_with(prefix); });
}

std::vector<std::string> scan_nonzero_keys_with_prefix(const CountMap& counts, std::string_view prefix) {
  std::vector<std::string> keys;
  for (const auto& [key, count] : counts) {
    if (count != 0 && key.starts_with(prefix)) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> indexed_nonzero_keys_with_prefix(const IndexedCountMap& map, std::string_view prefix) {
  std::vector<std::string> keys;
  map.for_each_nonzero_key_with_prefix(prefix, [&](std::string_view key) { keys.emplace_back(key); });
  return keys;
}

std::vector<std::string> sorted_keys_added_since(const IndexedCountMap& map, IndexedCountMap::LogPosition position,
                                                 std::string_view prefix) {
  std::vector<std::string> keys;
  map.for_each_key_added_since(position, prefix, [&](std::string_view key) { keys.emplace_back(key); });
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> scan_keys_with_prefix(const CountMap& counts, std::string_view prefix) {
  std::vector<std::string> keys;
  for (const auto& [key, count] : counts) {
    if (key.starts_with(prefix)) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Dotted names over a small alphabet, so that prefixes often collide (a, ab, a.b), as
// deep as five dots, with bytes below the dot ("-", from a string such as an __all__
// entry) and above ASCII.
std::string random_name(std::mt19937& random) {
  static constexpr std::string_view kPieces[] = {"a", "ab", "b", ".", "a.", "", "\xC3\xA9", "z", "-", "a.b."};
  std::uniform_int_distribution<size_t> length(0, 5), piece(0, std::size(kPieces) - 1);
  std::string name;
  for (size_t i = length(random); i > 0; --i) name += kPieces[piece(random)];
  return name;
}

void expect_same_answers_as_scans(const IndexedCountMap& map, std::mt19937& random) {
  for (int query = 0; query < 20; ++query) {
    std::string prefix = random_name(random);
    EXPECT_EQ(map.has_nonzero_key_with_prefix(prefix), scan_has_nonzero_key_with_prefix(map.counts(), prefix))
        << "prefix '" << prefix << "'";
    EXPECT_EQ(indexed_nonzero_keys_with_prefix(map, prefix), scan_nonzero_keys_with_prefix(map.counts(), prefix))
        << "prefix '" << prefix << "'";
    // From a position of no log at all, every key is listed (the prefix holds a dot).
    std::string dotted_prefix = prefix + ".";
    EXPECT_EQ(sorted_keys_added_since(map, IndexedCountMap::LogPosition{~uint64_t{0}, 0}, dotted_prefix),
              scan_keys_with_prefix(map.counts(), dotted_prefix))
        << "prefix '" << dotted_prefix << "'";
    // The top-level keys, kept between listings, are those of the whole log, in its order.
    std::vector<std::string> top_level, in_log;
    map.for_each_top_level_key_to_count(dotted_prefix, [&](std::string_view key) { top_level.emplace_back(key); });
    map.for_each_key_added_since(IndexedCountMap::LogPosition{}, dotted_prefix, [&](std::string_view key) {
      if (key.find('.', dotted_prefix.size()) == std::string_view::npos) in_log.emplace_back(key);
    });
    EXPECT_EQ(top_level, in_log) << "prefix '" << dotted_prefix << "'";
  }
}

}  // namespace

TEST(IndexedCountMap, PrefixAnswersEqualFullScansThroughEveryKindOfChange) {
  std::mt19937 random(20261217);
  IndexedCountMap map(CountMap{{"a.b", 0}, {"ab", 3}});
  for (int step = 0; step < 400; ++step) {
    std::string name = random_name(random);
    switch (step % 7) {
      case 0:
      case 1:
      case 2: {
        bool was_key = map.counts().contains(name);
        EXPECT_EQ(map.increase(name), !was_key);
        break;
      }
      case 3:
      case 4:
      case 5: {
        bool was_key = map.counts().contains(name);
        uint64_t before = map.count_of(name);
        EXPECT_EQ(map.insert_known(name), !was_key);
        EXPECT_EQ(map.count_of(name), before);
        break;
      }
      case 6: {
        CountMap replacement;
        for (int i = 0; i < 6; ++i) replacement[random_name(random)] = static_cast<uint64_t>(i % 3);
        map.assign(replacement);
        EXPECT_EQ(map.counts(), replacement);
        break;
      }
    }
    expect_same_answers_as_scans(map, random);
  }
  // Moving hands over the keys the indexes point at.
  IndexedCountMap moved = std::move(map);
  expect_same_answers_as_scans(moved, random);
}

// The log lists exactly the keys that were not there at the position, and a position
// taken before the map was assigned lists the whole new map.
TEST(IndexedCountMap, KeysAddedSinceAPosition) {
  std::mt19937 random(17);
  IndexedCountMap map(CountMap{{"a.b", 0}, {"ab", 3}});
  for (int round = 0; round < 60; ++round) {
    CountMap before = map.counts();
    std::vector<std::pair<std::string_view, IndexedCountMap::LogPosition>> positions;
    for (std::string_view prefix : {".", "a.", "a.b", "a.b.", "a.a.a.a.", "ab.", "\xC3\xA9."}) {
      positions.emplace_back(prefix, map.log_position(prefix));
    }
    for (int step = 0; step < 5; ++step) {
      std::string name = random_name(random);
      if (step % 2 == 0) {
        map.increase(name);
      } else {
        map.insert_known(name);
      }
    }
    if (round % 10 == 9) map.assign(CountMap{{"a", 1}, {"a.b", 0}});
    for (auto [prefix, position] : positions) {
      std::vector<std::string> added;
      for (const std::string& key : scan_keys_with_prefix(map.counts(), prefix)) {
        if (round % 10 == 9 || !before.contains(key)) added.push_back(key);
      }
      EXPECT_EQ(sorted_keys_added_since(map, position, prefix), added) << "round " << round;
    }
  }
}

TEST(IndexedCountMap, EmptyMapAndExactKeys) {
  IndexedCountMap map;
  EXPECT_FALSE(map.has_nonzero_key_with_prefix(""));
  map.insert_known("pkg.a");
  EXPECT_FALSE(map.has_nonzero_key_with_prefix("pkg.a"));
  map.increase("pkg.a");
  EXPECT_TRUE(map.has_nonzero_key_with_prefix("pkg.a"));
  EXPECT_TRUE(map.has_nonzero_key_with_prefix("pkg."));
  EXPECT_FALSE(map.has_nonzero_key_with_prefix("pkg.a."));
  EXPECT_EQ(map.count_of("pkg.a"), 1u);
  EXPECT_EQ(map.count_of("absent"), 0u);
}

TEST(IndexedCountMap, ACountAtItsLargestValueStaysReferenced) {
  const uint64_t largest = std::numeric_limits<uint64_t>::max();
  IndexedCountMap map(CountMap{{"x", largest}});
  EXPECT_FALSE(map.increase("x"));
  EXPECT_EQ(map.count_of("x"), largest);
  EXPECT_TRUE(map.has_nonzero_key_with_prefix("x"));
}

// Several references counted at once come out as that many counted one by one: an
// absent key is inserted with them, a known one made referenced, a large count stops at
// the largest value.
TEST(IndexedCountMap, ReferencesCountedAtOnceEqualThoseCountedOneByOne) {
  const uint64_t largest = std::numeric_limits<uint64_t>::max();
  const CountMap start{{"pkg.known", 0}, {"pkg.counted", 5}, {"pkg.near_largest", largest - 1}};
  for (uint64_t times : {uint64_t{1}, uint64_t{2}, uint64_t{3}}) {
    SCOPED_TRACE(times);
    IndexedCountMap at_once(start);
    IndexedCountMap one_by_one(start);
    for (const char* name : {"pkg.absent", "pkg.known", "pkg.counted", "pkg.near_largest"}) {
      bool inserted = false;
      for (uint64_t time = 0; time < times; ++time) inserted = one_by_one.increase(name) || inserted;
      EXPECT_EQ(at_once.increase(name, vorn::seeded_hash_bytes(name), times), inserted) << name;
    }
    EXPECT_EQ(at_once.counts(), one_by_one.counts());
    EXPECT_EQ(at_once.nonzero_key_count(), one_by_one.nonzero_key_count());
  }
}

// The records keep every key whole, whatever its length (the empty key, keys across
// the end of a block, a key longer than a block), and list them in insertion order;
// the counts they answer are those of a plain map.
TEST(IndexedCountMap, RecordsKeepKeysOfEveryLength) {
  IndexedCountMap map;
  CountMap expected;
  std::vector<std::string> inserted;
  auto add = [&](std::string key, bool counted) {
    if (!expected.contains(key)) inserted.push_back(key);
    if (counted) {
      map.increase(key);
      ++expected[key];
    } else {
      map.insert_known(key);
      expected.try_emplace(key, 0);
    }
  };
  add("", true);
  add(std::string(3 << 20, 'x'), true);
  for (int i = 0; i < 200000; ++i) add("pkg.mod" + std::to_string(i % 1000) + ".name" + std::to_string(i), i % 3 == 0);
  add(std::string(5 << 20, 'y') + ".z", false);
  add("", true);
  EXPECT_EQ(map.size(), inserted.size());
  EXPECT_EQ(map.counts(), expected);
  std::vector<std::string> listed;
  for (const auto& [key, count] : map) {
    listed.emplace_back(key);
    EXPECT_EQ(count, expected.at(std::string(key)));
  }
  EXPECT_EQ(listed, inserted);
  EXPECT_EQ(map.count_of(""), 2u);
  EXPECT_EQ(map.count_of(std::string(3 << 20, 'x')), 1u);
  EXPECT_TRUE(map.find_count(std::string(5 << 20, 'y') + ".z").has_value());

  IndexedCountMap moved = std::move(map);
  EXPECT_EQ(moved.counts(), expected);
  EXPECT_EQ(moved.count_of("pkg.mod3.name3"), 1u);
}
