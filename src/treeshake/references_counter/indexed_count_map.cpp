/*
 * Stores counts in records and updates a hash lookup, an index of non-zero keys and per-package
 * insertion logs as keys arrive. Every new key enters through insert_missing, and an existing key
 * leaves zero only in `increase`, so those two places keep the indexes right. Reads whose answer
 * may still change are reported to the dependencies, when set, and so are the changes that could
 * alter them. Between assignments keys are not removed and counts do not fall, which is why many
 * positive answers need no report.
 */
#include "treeshake/references_counter/indexed_count_map.h"

#include <limits>
#include <string>

namespace vorn::treeshake {

IndexedCountMap::IndexedCountMap(CountMap counts) { assign(std::move(counts)); }

// Everything that points into the records or the logs is dropped before the records are.
// recent_logs_ must be reset as well, since it points at logs that have just been destroyed.
void IndexedCountMap::assign(CountMap counts) {
  lookup_.clear();
  nonzero_keys_.clear();
  insertion_logs_.clear();
  recent_logs_ = {};
  top_level_keys_.clear();
  records_.clear();
  // Positions taken earlier now carry an old number, so for_each_key_added_since starts from 0
  // instead of skipping keys in the new logs.
  ++log_number_;
  // The keys of a map are distinct, so each is inserted without a lookup first.
  for (const auto& [key, count] : counts) insert_missing(key, seeded_hash_bytes(key), count);
}

CountMap IndexedCountMap::counts() const {
  CountMap counts;
  counts.reserve(records_.size());
  for (const auto& [key, count] : records_) counts.emplace(key, count);
  return counts;
}

// Cuts at the last of the first three dots: "a.b.c." gives "a.b.c", and "a.b.c.d." gives the same.
// "a.b.c" gives only "a.b", because its last component may be the start of a longer one, as in
// "a.b.cd". Without a dot the prefix comes back whole, which need not name a log holding its keys.
std::string_view IndexedCountMap::log_group_of_prefix(std::string_view prefix) {
  size_t end = std::string_view::npos;
  for (int depth = 0, position = 0; depth < kLoggedDepth; ++depth) {
    size_t dot = prefix.find('.', position);
    if (dot == std::string_view::npos) break;
    end = dot;
    position = static_cast<int>(dot) + 1;
  }
  return prefix.substr(0, end);
}

void IndexedCountMap::log_insertion(const CountRecord& record) {
  const std::string_view key = record.key();
  // A key without a dot enters no log.
  size_t dot = key.find('.');
  for (int depth = 0; depth < kLoggedDepth && dot != std::string_view::npos; ++depth) {
    std::string_view group = key.substr(0, dot);
    // Keys inserted one after another mostly share their package: the log of the
    // last key at this depth is tried before a lookup.
    RecentLog& recent = recent_logs_[depth];
    if (recent.log == nullptr || recent.group != group) {
      auto log = insertion_logs_.find(group);
      if (log == insertion_logs_.end()) {
        log = insertion_logs_.emplace(std::string(group), std::vector<const CountRecord*>()).first;
      }
      // Takes the group from the map's own key, which lives as long as the log beside it.
      recent = RecentLog{log->first, &log->second};
    }
    recent.log->push_back(&record);
    dot = key.find('.', dot + 1);
  }
}

const std::vector<std::string_view>& IndexedCountMap::top_level_keys(std::string_view prefix) const {
  // Recorded before the kept listing is used, so a visit served from it still depends on the
  // prefix.
  record_prefix_read(VisitDependencies::Space::kKnownAtZero, prefix);
  auto listed = top_level_keys_.find(prefix);
  if (listed == top_level_keys_.end()) listed = top_level_keys_.emplace(std::string(prefix), TopLevelKeys()).first;
  TopLevelKeys& keys = listed->second;
  auto log = insertion_logs_.find(log_group_of_prefix(prefix));
  if (log == insertion_logs_.end()) return keys.keys;
  // A log only grows until the map is assigned, which forgets what was listed.
  const std::vector<const CountRecord*>& records = log->second;
  // Resumes where the last listing stopped. For the prefix "a.b." it takes "a.b.c" but not
  // "a.b.c.d", which shares the log but has a further dot.
  for (; keys.logged < records.size(); ++keys.logged) {
    const std::string_view key = records[keys.logged]->key();
    if (key.starts_with(prefix) && key.find('.', prefix.size()) == std::string_view::npos) keys.keys.push_back(key);
  }
  return keys.keys;
}

// The name must be missing, and the hash must be that of the name. The lookup, index and logs keep
// the record's address, so records must not move while others are appended.
CountRecord& IndexedCountMap::insert_missing(std::string_view name, uint64_t hash, uint64_t count) {
  CountRecord& record = records_.append(name, count);
  lookup_.insert(&record, hash);
  log_insertion(record);
  if (count == 0) {
    if (dependencies_ != nullptr) {
      dependencies_->record_change(VisitDependencies::Space::kKnown, VisitDependencies::Space::kKnownAtZero,
                                   record.key());
    }
  } else {
    // The index holds exactly the keys whose count is not 0, so a key inserted at 0 stays out
    // until `increase` raises it.
    nonzero_keys_.insert(record);
    if (dependencies_ != nullptr) {
      dependencies_->record_change(VisitDependencies::Space::kKnown, VisitDependencies::Space::kReferenced,
                                   record.key());
    }
  }
  return record;
}

uint64_t IndexedCountMap::count_of(std::string_view name) const {
  const CountRecord* record = lookup_.find(name);
  const uint64_t count = record == nullptr ? 0 : record->count;
  // Only a zero is reported: a non-zero count may grow but cannot return to 0 before the next
  // assignment.
  if (count == 0) record_name_read(VisitDependencies::Space::kReferenced, name);
  return count;
}

std::optional<uint64_t> IndexedCountMap::find_count(std::string_view name, uint64_t hash) const {
  const CountRecord* record = lookup_.find(name, hash);
  if (record == nullptr) {
    record_name_read(VisitDependencies::Space::kKnown, name);
    return std::nullopt;
  }
  // A caller may test the count as well as the key.
  if (record->count == 0) record_name_read(VisitDependencies::Space::kReferenced, name);
  return record->count;
}

std::optional<std::string_view> IndexedCountMap::find_key(std::string_view name) const {
  const CountRecord* record = lookup_.find(name);
  if (record == nullptr) {
    record_name_read(VisitDependencies::Space::kKnown, name);
    return std::nullopt;
  }
  return record->key();
}

// A key that is there already keeps its count.
bool IndexedCountMap::insert_known(std::string_view name, uint64_t hash) {
  if (lookup_.find(name, hash) != nullptr) return false;
  insert_missing(name, hash, 0);
  return true;
}

// True means that the key is new, not that its count left 0: raising a known key from 0 to 1 gives
// false.
bool IndexedCountMap::increase(std::string_view name, uint64_t hash, uint64_t times) {
  CountRecord* record = lookup_.find(name, hash);
  if (record == nullptr) {
    insert_missing(name, hash, times);
    return true;
  }
  uint64_t& count = record->count;
  if (count == 0) {
    nonzero_keys_.insert(*record);
    record_change(VisitDependencies::Space::kReferenced, record->key());
  }
  // Compares with the room left, as the sum itself could wrap: with the count one below the
  // largest value and `times` 3, 3 > 1 gives the largest value.
  count = times > std::numeric_limits<uint64_t>::max() - count ? std::numeric_limits<uint64_t>::max() : count + times;
  return false;
}

// The key is in the non-zero index already, so neither the index nor the dependencies need an
// update.
void IndexedCountMap::increase_nonzero_by(std::string_view name, uint64_t hash, uint64_t times) {
  CountRecord* record = lookup_.find(name, hash);
  if (record == nullptr || record->count == 0) return;
  uint64_t& count = record->count;
  count = times > std::numeric_limits<uint64_t>::max() - count ? std::numeric_limits<uint64_t>::max() : count + times;
}

size_t IndexedCountMap::count_nonzero_keys_with_prefix(std::string_view prefix, size_t limit) const {
  // Recorded whatever the result, since a further key could raise any number below the limit.
  record_prefix_read(VisitDependencies::Space::kReferenced, prefix);
  return nonzero_keys_.count_keys_with_prefix(prefix, limit);
}

bool IndexedCountMap::has_nonzero_key_with_prefix(std::string_view prefix) const {
  const bool found = nonzero_keys_.has_key_with_prefix(prefix);
  // A key that was found stays non-zero until the map is assigned, so only a miss can change.
  if (!found) record_prefix_read(VisitDependencies::Space::kReferenced, prefix);
  return found;
}

}  // namespace vorn::treeshake
