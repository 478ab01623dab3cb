#include "treeshake/references_counter/nonzero_key_index.h"

#include <algorithm>
#include <bit>

namespace vorn::treeshake {

namespace {

bool key_less(const CountRecord* a, const CountRecord* b) { return a->key() < b->key(); }

}  // namespace

// Both maps keep their elements in place when moved, so the pointers in ordered_units_ and
// recent_unit_ still hold afterwards. The final clear matters because the standard leaves
// moved-from containers in an unspecified state.
NonzeroKeyIndex& NonzeroKeyIndex::operator=(NonzeroKeyIndex&& other) noexcept {
  units_ = std::move(other.units_);
  ordered_units_ = std::move(other.ordered_units_);
  recent_name_ = std::exchange(other.recent_name_, {});
  recent_unit_ = std::exchange(other.recent_unit_, nullptr);
  size_ = std::exchange(other.size_, 0);
  other.clear();
  return *this;
}

void NonzeroKeyIndex::clear() {
  units_.clear();
  ordered_units_.clear();
  recent_name_ = {};
  recent_unit_ = nullptr;
  size_ = 0;
}

size_t NonzeroKeyIndex::third_dot_of(std::string_view text) {
  size_t dot = text.find('.');
  // For "a.b.c.d" the search goes through 1 and 3 and stops at 5. The npos test must come before
  // the next find, since npos + 1 wraps to 0 and would start over.
  for (int found = 1; found < 3 && dot != std::string_view::npos; ++found) dot = text.find('.', dot + 1);
  return dot;
}

void NonzeroKeyIndex::insert(const CountRecord& record) {
  const std::string_view name = unit_name_of(record.key());
  // The pointer is tested as well as the name: an empty key's unit name equals the initial
  // recent_name_, while no unit exists yet.
  if (recent_unit_ == nullptr || name != recent_name_) {
    auto [unit, inserted] = units_.try_emplace(name);
    if (inserted) ordered_units_.emplace(name, &unit->second);
    recent_name_ = unit->first;
    recent_unit_ = &unit->second;
  }
  recent_unit_->keys.push_back(&record);
  ++size_;
}

const NonzeroKeyIndex::Unit* NonzeroKeyIndex::find_unit(std::string_view name) const {
  auto unit = units_.find(name);
  return unit == units_.end() ? nullptr : &unit->second;
}

const std::vector<const CountRecord*>& NonzeroKeyIndex::sorted_keys(const Unit& unit) {
  std::vector<const CountRecord*>& keys = unit.keys;
  if (unit.sorted < keys.size()) {
    const auto newer = keys.begin() + static_cast<std::ptrdiff_t>(unit.sorted);
    std::sort(newer, keys.end(), key_less);
    const size_t added = keys.size() - unit.sorted;
    // A merge compares every key; a few keys added to many are placed each by a search
    // instead (a unit is read again after every few keys added to it, and each compare
    // reads a record elsewhere in memory).
    if (added * static_cast<size_t>(std::bit_width(unit.sorted)) < unit.sorted) {
      place_few_keys(keys, unit.sorted);
    } else {
      std::inplace_merge(keys.begin(), newer, keys.end(), key_less);
    }
    unit.sorted = keys.size();
  }
  return keys;
}

void NonzeroKeyIndex::place_few_keys(std::vector<const CountRecord*>& keys, size_t sorted) {
  const std::vector<const CountRecord*> added(keys.begin() + static_cast<std::ptrdiff_t>(sorted), keys.end());
  // From the largest added key down, each is placed after the sorted keys above it,
  // which move up by as many places as added keys remain to place below them.
  auto sorted_end = keys.begin() + static_cast<std::ptrdiff_t>(sorted);
  auto out = keys.end();
  for (auto key = added.rbegin(); key != added.rend(); ++key) {
    const auto place = std::upper_bound(keys.begin(), sorted_end, *key, key_less);
    out = std::move_backward(place, sorted_end, out);
    *--out = *key;
    sorted_end = place;
  }
}

std::vector<const CountRecord*>::const_iterator NonzeroKeyIndex::lower_bound(
    const std::vector<const CountRecord*>& keys, std::string_view text) {
  return std::lower_bound(keys.begin(), keys.end(), text,
                          [](const CountRecord* key, std::string_view bound) { return key->key() < bound; });
}

bool NonzeroKeyIndex::has_key_with_prefix(std::string_view prefix) const {
  const size_t third_dot = third_dot_of(prefix);
  if (third_dot == std::string_view::npos) {
    // Every unit holds a key, and the prefix begins the unit's name when it begins one
    // of its keys.
    auto unit = ordered_units_.lower_bound(prefix);
    return unit != ordered_units_.end() && unit->first.starts_with(prefix);
  }
  const Unit* unit = find_unit(prefix.substr(0, third_dot + 1));
  if (unit == nullptr) return false;
  // A unit is created only by an insert that also gives it a key, so finding it is enough: for
  // "a.b.c." the third dot is at 5 and the size is 6.
  if (third_dot + 1 == prefix.size()) return true;  // the prefix is the unit's name
  const std::vector<const CountRecord*>& keys = sorted_keys(*unit);
  auto key = lower_bound(keys, prefix);
  return key != keys.end() && (*key)->key().starts_with(prefix);
}

size_t NonzeroKeyIndex::count_keys_with_prefix(std::string_view prefix, size_t limit) const {
  size_t count = 0;
  // Without this, the first key visited would already make the count 1. With a limit of 3, the
  // third key makes `3 < 3` false and ends the visit.
  if (limit == 0) return 0;
  visit_keys_with_prefix(prefix, [&](std::string_view) { return ++count < limit; });
  return count;
}

}  // namespace vorn::treeshake
