#pragma once

// A set of 64-bit hashes in one open-addressed table: the changes a visit makes run to
// many thousands, and a node per hash (as in std::unordered_set) costs an allocation and
// a cache miss each. The hashes come well mixed already, so their low bits place them.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorn::treeshake {

class HashSet {
 public:
  void insert(uint64_t hash) {
    if (hash == kEmpty) {
      size_ += has_empty_ ? 0 : 1;
      has_empty_ = true;
      return;
    }
    // At most half full, so that a search meets an empty slot soon.
    if (2 * (size_ + 1) > slots_.size()) grow();
    if (place(slots_, hash)) ++size_;
  }
  bool contains(uint64_t hash) const {
    if (hash == kEmpty) return has_empty_;
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      if (slots_[slot] == hash) return true;
      if (slots_[slot] == kEmpty) return false;
    }
  }
  bool empty() const { return size_ == 0; }

 private:
  // The value of an empty slot; the hash itself is kept apart.
  static constexpr uint64_t kEmpty = 0;
  static constexpr size_t kFirstSize = 64;

  // Puts the hash in its slot unless it is there; whether it was put.
  static bool place(std::vector<uint64_t>& slots, uint64_t hash) {
    const size_t mask = slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      if (slots[slot] == hash) return false;
      if (slots[slot] == kEmpty) {
        slots[slot] = hash;
        return true;
      }
    }
  }
  void grow() {
    std::vector<uint64_t> slots(slots_.empty() ? kFirstSize : 2 * slots_.size(), kEmpty);
    for (uint64_t hash : slots_) {
      if (hash != kEmpty) place(slots, hash);
    }
    slots_ = std::move(slots);
  }

  std::vector<uint64_t> slots_;
  size_t size_ = 0;
  bool has_empty_ = false;
};

}  // namespace vorn::treeshake
