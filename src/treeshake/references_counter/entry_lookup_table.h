#pragma once

// An open-addressing table from a key to its entry, an object that stays where it is
// and tells its key(). A lookup in a large std::unordered_map follows a bucket, the
// node before the match and the node itself; here it reads one slot, holding the key's
// full hash, and the entry only when the hashes agree. The entries stay valid until
// the table is cleared (the counts are never erased, only replaced all at once).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/large_zeroed_array.h"

namespace vorn::treeshake {

template <class Entry>
class EntryLookupTable {
 public:
  void clear() {
    slots_ = LargeZeroedArray<Slot>();
    size_ = 0;
  }

  Entry* find(std::string_view key) const { return find(key, seeded_hash_bytes(key)); }

  Entry* find(std::string_view key, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    for (size_t index = hash & mask();; index = (index + 1) & mask()) {
      const Slot& slot = slots_[index];
      if (slot.entry == nullptr) return nullptr;
      if (slot.hash == hash && slot.entry->key() == key) return slot.entry;
    }
  }

  // Starts reading the slot where a lookup of the hash begins, so that the lookups of
  // several names can wait for memory at the same time.
  void prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask()]);
  }

  // The entry's key must not be in the table yet.
  void insert(Entry* entry, uint64_t hash) {
    // Kept at most three quarters full: probe runs stay short (the hashes are compared
    // first, four slots to a cache line), and a large table costs half the memory of one
    // kept half full.
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    place(Slot{hash, entry});
    ++size_;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    Entry* entry = nullptr;
  };

  size_t mask() const { return slots_.size() - 1; }

  void place(Slot slot) {
    size_t index = slot.hash & mask();
    while (slots_[index].entry != nullptr) index = (index + 1) & mask();
    slots_[index] = slot;
  }

  void grow() {
    LargeZeroedArray<Slot> old = std::move(slots_);
    slots_ = LargeZeroedArray<Slot>(old.empty() ? 64 : old.size() * 2);
    for (size_t index = 0; index < old.size(); ++index) {
      if (old[index].entry != nullptr) place(old[index]);
    }
  }

  // All zero: no entry.
  LargeZeroedArray<Slot> slots_;
  size_t size_ = 0;
};

}  // namespace vorn::treeshake
