#pragma once

// The keys with a non-zero count, indexed for the questions "does a key begin with P"
// and "which keys do, in byte order".
//
// Keys are grouped into units by their leading components: a key with three dots or
// more belongs to the unit named by its text up to and including its third dot ("a.b.c."
// holds a.b.c.d and a.b.c.d.e); a key with fewer dots is a unit of its own, named by
// the whole key. The units are kept in byte order of their names, and each unit's keys
// in a list that is sorted only when a question reads it. Inserting a key then costs a
// hash lookup of its unit and an append, where a balanced tree of every key compared
// long shared texts at each of its levels; and of the many units, a question sorts
// only the few it reads.
//
// Listing the units in order, and each unit's keys in order, lists every key in byte
// order: a unit's name begins each of its keys, and of two names one begins the other
// only when the shorter is a whole key (which comes first) or the longer would have
// more than three dots (which no name has).

#include <cstddef>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/count_records.h"

namespace vorn::treeshake {

class NonzeroKeyIndex {
 public:
  NonzeroKeyIndex() = default;
  // The ordered names point at the units: a copy would point into the original.
  NonzeroKeyIndex(const NonzeroKeyIndex&) = delete;
  NonzeroKeyIndex& operator=(const NonzeroKeyIndex&) = delete;
  // Moving hands the units over where they are; the index moved from is left empty.
  NonzeroKeyIndex(NonzeroKeyIndex&& other) noexcept { *this = std::move(other); }
  NonzeroKeyIndex& operator=(NonzeroKeyIndex&& other) noexcept;

  size_t size() const { return size_; }
  void clear();

  // Adds the record's key, which is not in the index yet. The record must stay where it
  // is while the index holds it.
  void insert(const CountRecord& record);

  // Whether some key begins with the prefix (plain bytes, no dot boundary; a key equal
  // to the prefix qualifies).
  bool has_key_with_prefix(std::string_view prefix) const;

  // How many keys begin with the prefix, counting no further than the limit.
  size_t count_keys_with_prefix(std::string_view prefix, size_t limit) const;

  // Calls visit(key) for every key that begins with the prefix, in byte order. visit
  // must not change the index.
  template <class Visit>
  void for_each_key_with_prefix(std::string_view prefix, Visit visit) const {
    visit_keys_with_prefix(prefix, [&](std::string_view key) {
      visit(key);
      return true;
    });
  }

 private:
  struct Unit {
    // Sorted by the readers, which only read: the first `sorted` are in byte order, the
    // rest in the order they came.
    mutable std::vector<const CountRecord*> keys;
    mutable size_t sorted = 0;
  };

  // Where the third dot of the text is; npos when it has fewer.
  static size_t third_dot_of(std::string_view text);
  // The name of the unit that holds the key: a view of the key's own bytes.
  static std::string_view unit_name_of(std::string_view key) {
    const size_t third_dot = third_dot_of(key);
    return third_dot == std::string_view::npos ? key : key.substr(0, third_dot + 1);
  }
  const Unit* find_unit(std::string_view name) const;

  // Calls visit(key) for the keys that begin with the prefix, in byte order, while it
  // returns true.
  template <class Visit>
  void visit_keys_with_prefix(std::string_view prefix, Visit visit) const {
    const size_t third_dot = third_dot_of(prefix);
    if (third_dot != std::string_view::npos) {
      // Every key that begins with the prefix is in the one unit the prefix names.
      const Unit* unit = find_unit(prefix.substr(0, third_dot + 1));
      if (unit == nullptr) return;
      const std::vector<const CountRecord*>& keys = sorted_keys(*unit);
      for (auto key = lower_bound(keys, prefix); key != keys.end() && (*key)->key().starts_with(prefix); ++key) {
        if (!visit((*key)->key())) return;
      }
      return;
    }
    // A prefix with fewer dots begins the name of every unit whose keys it begins.
    for (auto unit = ordered_units_.lower_bound(prefix);
         unit != ordered_units_.end() && unit->first.starts_with(prefix); ++unit) {
      for (const CountRecord* key : sorted_keys(*unit->second)) {
        if (!visit(key->key())) return;
      }
    }
  }
  // The unit's keys, all in byte order.
  static const std::vector<const CountRecord*>& sorted_keys(const Unit& unit);
  // Puts the keys after the first `sorted` (in byte order themselves, and fewer) in
  // their places among those.
  static void place_few_keys(std::vector<const CountRecord*>& keys, size_t sorted);
  // The first of the sorted keys that is not below the text.
  static std::vector<const CountRecord*>::const_iterator lower_bound(const std::vector<const CountRecord*>& keys,
                                                                    std::string_view text);

  // The units by name; their names view the bytes of a key of theirs, which never move.
  std::unordered_map<std::string_view, Unit, SeededStringHash, StringEqual> units_;
  // The same units in byte order of their names, for questions that span several.
  std::map<std::string_view, const Unit*> ordered_units_;
  // The unit the last key went to: keys inserted one after another mostly share it.
  std::string_view recent_name_;
  Unit* recent_unit_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vorn::treeshake
