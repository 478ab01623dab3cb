#pragma once

// The reference counts, with a lookup table and two sorted indexes of their keys kept in
// step with every change. The table makes the many single-name lookups cheap; the
// indexes let the prefix questions the counter asks cost a logarithmic search instead
// of a scan of the whole map: "does a key with a non-zero count begin with P" and
// "which keys begin with P".

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/entry_lookup_table.h"

namespace vorn::treeshake {

class IndexedCountMap {
 public:
  IndexedCountMap() = default;
  explicit IndexedCountMap(CountMap counts);

  // The indexes point into the map's nodes; a copy would point into the original.
  IndexedCountMap(const IndexedCountMap&) = delete;
  IndexedCountMap& operator=(const IndexedCountMap&) = delete;
  // Moving hands the nodes over, so the indexes stay valid.
  IndexedCountMap(IndexedCountMap&&) = default;
  IndexedCountMap& operator=(IndexedCountMap&&) = default;

  const CountMap& counts() const { return counts_; }

  // Replaces every count and rebuilds the indexes.
  void assign(CountMap counts);

  // The count of the name; 0 when it is not a key.
  uint64_t count_of(std::string_view name) const;
  // The count of the name; nothing when it is not a key.
  std::optional<uint64_t> find_count(std::string_view name) const;

  // Inserts the name with count 0 unless it is a key; true when it was inserted.
  bool insert_known(std::string_view name);

  // Adds one to the name's count, inserting it with count 1 when it is not a key; true
  // when it was inserted. A count at the largest value stays there rather than wrap
  // round to 0, which would unmake a reference.
  bool increase(std::string_view name);

  // Whether some key with a non-zero count begins with the prefix (plain bytes, no dot
  // boundary; a key equal to the prefix qualifies).
  bool has_nonzero_key_with_prefix(std::string_view prefix) const;

  // Calls visit(key) for every key that begins with the prefix, in byte order. The keys
  // stay valid while the map is not assigned; visit must not change the map.
  template <class Visit>
  void for_each_key_with_prefix(std::string_view prefix, Visit visit) const {
    for (auto key = all_keys_.lower_bound(prefix); key != all_keys_.end() && key->starts_with(prefix); ++key) {
      visit(*key);
    }
  }

 private:
  using Entry = CountMap::value_type;

  void rebuild_indexes();
  // Inserts a name known to be missing, with the given count.
  Entry& insert_missing(std::string_view name, uint64_t hash, uint64_t count);

  CountMap counts_;
  EntryLookupTable<Entry> lookup_;
  // Views of the map's keys; node-based maps never move their keys.
  std::set<std::string_view> all_keys_;
  std::set<std::string_view> nonzero_keys_;
};

}  // namespace vorn::treeshake
