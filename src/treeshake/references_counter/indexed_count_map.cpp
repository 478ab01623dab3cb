#include "treeshake/references_counter/indexed_count_map.h"

#include <limits>
#include <string>

namespace vorn::treeshake {

IndexedCountMap::IndexedCountMap(CountMap counts) : counts_(std::move(counts)) { rebuild_indexes(); }

void IndexedCountMap::assign(CountMap counts) {
  all_keys_.clear();
  nonzero_keys_.clear();
  counts_ = std::move(counts);
  rebuild_indexes();
}

void IndexedCountMap::rebuild_indexes() {
  for (const auto& [key, count] : counts_) {
    all_keys_.insert(key);
    if (count != 0) nonzero_keys_.insert(key);
  }
}

uint64_t IndexedCountMap::count_of(std::string_view name) const {
  auto entry = counts_.find(name);
  return entry == counts_.end() ? 0 : entry->second;
}

std::optional<uint64_t> IndexedCountMap::find_count(std::string_view name) const {
  auto entry = counts_.find(name);
  if (entry == counts_.end()) return std::nullopt;
  return entry->second;
}

bool IndexedCountMap::insert_known(std::string_view name) {
  if (counts_.find(name) != counts_.end()) return false;
  auto [entry, inserted] = counts_.emplace(std::string(name), 0);
  all_keys_.insert(entry->first);
  return inserted;
}

bool IndexedCountMap::increase(std::string_view name) {
  auto entry = counts_.find(name);
  if (entry != counts_.end()) {
    uint64_t& count = entry->second;
    if (count == 0) nonzero_keys_.insert(entry->first);
    if (count != std::numeric_limits<uint64_t>::max()) ++count;
    return false;
  }
  entry = counts_.emplace(std::string(name), 1).first;
  all_keys_.insert(entry->first);
  nonzero_keys_.insert(entry->first);
  return true;
}

bool IndexedCountMap::has_nonzero_key_with_prefix(std::string_view prefix) const {
  auto key = nonzero_keys_.lower_bound(prefix);
  return key != nonzero_keys_.end() && key->starts_with(prefix);
}

}  // namespace vorn::treeshake
