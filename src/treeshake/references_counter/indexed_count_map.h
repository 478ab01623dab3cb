#pragma once

// The reference counts: records of keys and counts, with a lookup table, a sorted index
// of the keys with a non-zero count, and logs of the keys in insertion order, all kept
// in step with every change. The table makes the many single-name lookups cheap; the
// index answers "does a key with a non-zero count begin with P" and "which of them do"
// by a search instead of a scan of the whole map; the logs list the keys under a
// package, or only those added since a caller last looked.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/count_records.h"
#include "treeshake/references_counter/entry_lookup_table.h"
#include "treeshake/references_counter/nonzero_key_index.h"
#include "treeshake/references_counter/visit_dependencies.h"

namespace vorn::treeshake {

class IndexedCountMap {
 public:
  IndexedCountMap() = default;
  explicit IndexedCountMap(CountMap counts);

  // The indexes point into the records; a copy would point into the original.
  IndexedCountMap(const IndexedCountMap&) = delete;
  IndexedCountMap& operator=(const IndexedCountMap&) = delete;
  // Moving hands the records over, so the indexes stay valid.
  IndexedCountMap(IndexedCountMap&&) = default;
  IndexedCountMap& operator=(IndexedCountMap&&) = default;

  // The (key, count) pairs, in the order the keys were inserted (those of an assigned
  // map in that map's order).
  CountRecords::Iterator begin() const { return records_.begin(); }
  CountRecords::Iterator end() const { return records_.end(); }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // How many keys have a non-zero count. Counts only grow between assignments, so the
  // set of such keys changed exactly when this number did.
  size_t nonzero_key_count() const { return nonzero_keys_.size(); }

  // Where reads that may yet change their answer, and the changes, are recorded; none
  // by default. The map does not own it.
  void set_dependencies(VisitDependencies* dependencies) { dependencies_ = dependencies; }

  // A copy of the counts as a plain map.
  CountMap counts() const;

  // Replaces every count and rebuilds the indexes.
  void assign(CountMap counts);

  // The count of the name; 0 when it is not a key.
  uint64_t count_of(std::string_view name) const;
  // The same without recording the read for a visit under way: a plain lookup, which
  // several threads may make at once while nothing changes the map.
  uint64_t stored_count(std::string_view name) const {
    const CountRecord* record = lookup_.find(name);
    return record == nullptr ? 0 : record->count;
  }
  // The count of the name; nothing when it is not a key.
  std::optional<uint64_t> find_count(std::string_view name) const { return find_count(name, seeded_hash_bytes(name)); }
  std::optional<uint64_t> find_count(std::string_view name, uint64_t hash) const;
  // The map's own key equal to the name (valid until the map is assigned); nothing when
  // it is not a key.
  std::optional<std::string_view> find_key(std::string_view name) const;
  // The same without recording the read, for a caller that recorded a read of a prefix
  // of the name already (which any change of the name matches).
  std::optional<std::string_view> stored_key(std::string_view name) const {
    const CountRecord* record = lookup_.find(name);
    if (record == nullptr) return std::nullopt;
    return record->key();
  }

  // Inserts the name with count 0 unless it is a key; true when it was inserted.
  bool insert_known(std::string_view name) { return insert_known(name, seeded_hash_bytes(name)); }
  bool insert_known(std::string_view name, uint64_t hash);

  // Adds one to the name's count, inserting it with count 1 when it is not a key; true
  // when it was inserted. A count at the largest value stays there rather than wrap
  // round to 0, which would unmake a reference.
  bool increase(std::string_view name) { return increase(name, seeded_hash_bytes(name)); }
  // The same as `times` calls of the one above (times at least 1), with one lookup.
  bool increase(std::string_view name, uint64_t hash, uint64_t times = 1);
  // Adds `times` to the count of a name that is a key with a non-zero count, as that
  // many calls of increase would (a name that is not such a key is left alone).
  void increase_nonzero_by(std::string_view name, uint64_t hash, uint64_t times);

  // The hash that the two above take, with the memory that their lookup will read
  // requested ahead: hashing a few names first and then changing their counts lets
  // the reads of the large table overlap.
  uint64_t hash_ahead(std::string_view name) const {
    const uint64_t hash = seeded_hash_bytes(name);
    lookup_.prefetch(hash);
    return hash;
  }
  // The same for a name whose hash is known already.
  void prefetch(uint64_t hash) const { lookup_.prefetch(hash); }

  // Whether some key with a non-zero count begins with the prefix (plain bytes, no dot
  // boundary; a key equal to the prefix qualifies).
  bool has_nonzero_key_with_prefix(std::string_view prefix) const;

  // Calls visit(key) for every key with a non-zero count that begins with the prefix, in
  // byte order. visit must not change the map.
  template <class Visit>
  void for_each_nonzero_key_with_prefix(std::string_view prefix, Visit visit) const {
    record_prefix_read(VisitDependencies::Space::kReferenced, prefix);
    nonzero_keys_.for_each_key_with_prefix(prefix, visit);
  }

  // How many keys with a non-zero count begin with the prefix, counting no further than
  // the limit.
  size_t count_nonzero_keys_with_prefix(std::string_view prefix, size_t limit) const;

  // Where the insertion log that a prefix reads stands: a later call of
  // for_each_key_added_since with it lists the keys added in between. Assigning the map
  // starts new logs, which a position taken before no longer fits.
  struct LogPosition {
    uint64_t log_number = 0;
    size_t size = 0;
  };
  // The prefix holds a dot.
  LogPosition log_position(std::string_view prefix) const { return {log_number_, logged_key_count(prefix)}; }

  // How many keys the log that the prefix reads holds: at least as many as begin with
  // the prefix, and what listing them from the start costs. The prefix holds a dot.
  size_t logged_key_count(std::string_view prefix) const {
    record_prefix_read(VisitDependencies::Space::kKnown, prefix);
    auto log = insertion_logs_.find(log_group_of_prefix(prefix));
    return log == insertion_logs_.end() ? 0 : log->second.size();
  }

  // Calls visit(key) for every key that begins with the prefix and was added since the
  // position (every such key, when the position is the start, LogPosition{}, or from an
  // earlier log), in insertion order. The prefix holds a dot. The keys stay valid while
  // the map is not assigned; visit must not change the map.
  template <class Visit>
  void for_each_key_added_since(LogPosition position, std::string_view prefix, Visit visit) const {
    record_prefix_read(VisitDependencies::Space::kKnown, prefix);
    auto log = insertion_logs_.find(log_group_of_prefix(prefix));
    if (log == insertion_logs_.end()) return;
    const std::vector<const CountRecord*>& records = log->second;
    for (size_t index = position.log_number == log_number_ ? position.size : 0; index < records.size(); ++index) {
      const std::string_view key = records[index]->key();
      if (key.starts_with(prefix)) visit(key);
    }
  }

  // The keys that are the prefix followed by a name without a dot (the top-level names of
  // a module), in insertion order, for a caller that counts a reference to each of them
  // and does nothing else with them: a key added later with a count above 0 could change
  // nothing of that, so only keys added with a count of 0 change what this read. The
  // prefix holds a dot; visit must not change the map.
  template <class Visit>
  void for_each_top_level_key_to_count(std::string_view prefix, Visit visit) const {
    for (std::string_view key : top_level_keys(prefix)) visit(key);
  }

 private:
  void record_prefix_read(VisitDependencies::Space space, std::string_view prefix) const {
    if (dependencies_ != nullptr) dependencies_->record_prefix_read(space, prefix);
  }
  void record_name_read(VisitDependencies::Space space, std::string_view name) const {
    if (dependencies_ != nullptr) dependencies_->record_name_read(space, name);
  }
  void record_change(VisitDependencies::Space space, std::string_view name) const {
    if (dependencies_ != nullptr) dependencies_->record_change(space, name);
  }
  void log_insertion(const CountRecord& record);
  // The log a prefix reads: that of its leading whole components, at most three of them
  // ("a.b" for a.b.c. and for a.b.c), as every key it selects begins with them.
  static std::string_view log_group_of_prefix(std::string_view prefix);
  // The keys for_each_top_level_key_to_count lists. Those of each prefix asked about are kept,
  // with where its log stood, so that a listing asked for again (the namespace of a
  // class read by getattr in each of its methods) reads only the keys added since.
  const std::vector<std::string_view>& top_level_keys(std::string_view prefix) const;
  // Inserts a name known to be missing, with the given count.
  CountRecord& insert_missing(std::string_view name, uint64_t hash, uint64_t count);

  CountRecords records_;
  EntryLookupTable<CountRecord> lookup_;
  NonzeroKeyIndex nonzero_keys_;
  // The keys in insertion order, in one log for each of their first one, two and three
  // leading components that a dot follows (a.b.c.d is in the logs "a", "a.b" and
  // "a.b.c"), so that a question about the keys under one module reads only the keys of
  // its own package or subpackage.
  StringMap<std::vector<const CountRecord*>> insertion_logs_;
  static constexpr int kLoggedDepth = 3;
  // For each depth, the group and log that the last insertion went to (the map's
  // nodes, and so these pointers, stay put while the map grows).
  struct RecentLog {
    std::string_view group;
    std::vector<const CountRecord*>* log = nullptr;
  };
  std::array<RecentLog, kLoggedDepth> recent_logs_{};
  uint64_t log_number_ = 0;
  struct TopLevelKeys {
    size_t logged = 0;
    std::vector<std::string_view> keys;
  };
  mutable StringMap<TopLevelKeys> top_level_keys_;
  VisitDependencies* dependencies_ = nullptr;
};

}  // namespace vorn::treeshake
