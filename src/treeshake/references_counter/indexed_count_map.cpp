#include "treeshake/references_counter/indexed_count_map.h"

#include <limits>
#include <string>

namespace vorn::treeshake {

IndexedCountMap::IndexedCountMap(CountMap counts) : counts_(std::move(counts)) { rebuild_indexes(); }

void IndexedCountMap::assign(CountMap counts) {
  lookup_.clear();
  nonzero_keys_.clear();
  insertion_logs_.clear();
  ++log_number_;
  counts_ = std::move(counts);
  rebuild_indexes();
}

void IndexedCountMap::rebuild_indexes() {
  for (Entry& entry : counts_) {
    lookup_.insert(&entry, seeded_hash_bytes(entry.first));
    log_insertion(entry.first);
    if (entry.second != 0) nonzero_keys_.insert(entry.first);
  }
}

void IndexedCountMap::log_insertion(std::string_view key) {
  std::string_view component = first_component(key);
  auto log = insertion_logs_.find(component);
  if (log == insertion_logs_.end()) log = insertion_logs_.emplace(std::string(component), std::vector<std::string_view>()).first;
  log->second.push_back(key);
}

IndexedCountMap::Entry& IndexedCountMap::insert_missing(std::string_view name, uint64_t hash, uint64_t count) {
  Entry& entry = *counts_.emplace(std::string(name), count).first;
  lookup_.insert(&entry, hash);
  log_insertion(entry.first);
  if (count != 0) nonzero_keys_.insert(entry.first);
  return entry;
}

uint64_t IndexedCountMap::count_of(std::string_view name) const {
  const Entry* entry = lookup_.find(name);
  return entry == nullptr ? 0 : entry->second;
}

std::optional<uint64_t> IndexedCountMap::find_count(std::string_view name) const {
  const Entry* entry = lookup_.find(name);
  if (entry == nullptr) return std::nullopt;
  return entry->second;
}

std::optional<std::string_view> IndexedCountMap::find_key(std::string_view name) const {
  const Entry* entry = lookup_.find(name);
  if (entry == nullptr) return std::nullopt;
  return std::string_view(entry->first);
}

bool IndexedCountMap::insert_known(std::string_view name) {
  const uint64_t hash = seeded_hash_bytes(name);
  if (lookup_.find(name, hash) != nullptr) return false;
  insert_missing(name, hash, 0);
  return true;
}

bool IndexedCountMap::increase(std::string_view name) {
  const uint64_t hash = seeded_hash_bytes(name);
  Entry* entry = lookup_.find(name, hash);
  if (entry == nullptr) {
    insert_missing(name, hash, 1);
    return true;
  }
  uint64_t& count = entry->second;
  if (count == 0) nonzero_keys_.insert(entry->first);
  if (count != std::numeric_limits<uint64_t>::max()) ++count;
  return false;
}

bool IndexedCountMap::has_nonzero_key_with_prefix(std::string_view prefix) const {
  auto key = nonzero_keys_.lower_bound(prefix);
  return key != nonzero_keys_.end() && key->starts_with(prefix);
}

}  // namespace vorn::treeshake
