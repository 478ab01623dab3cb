#pragma once

// The keys and counts of the reference counts, stored one after another in large
// blocks: each record holds its count, its key's length and the key's bytes. A map of
// a million names then costs a few hundred allocations instead of two per name, a
// record never moves once appended (the lookup table and the indexes point at it),
// and a lookup that finds its key reads the count from the same cache line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "treeshake/references_counter/large_zeroed_array.h"

namespace vorn::treeshake {

class CountRecord {
 public:
  uint64_t count;

  std::string_view key() const { return {reinterpret_cast<const char*>(this + 1), size_}; }

 private:
  friend class CountRecords;
  CountRecord(uint64_t initial_count, size_t key_size) : count(initial_count), size_(key_size) {}

  size_t size_;
};

class CountRecords {
  struct Block {
    LargeZeroedArray<std::byte> bytes;
    size_t capacity = 0;
    size_t used = 0;

    static Block with_capacity(size_t capacity) { return Block{LargeZeroedArray<std::byte>(capacity), capacity, 0}; }
  };

 public:
  CountRecords() = default;
  CountRecords(const CountRecords&) = delete;
  CountRecords& operator=(const CountRecords&) = delete;
  // Moving hands the blocks over: the records stay where they are.
  CountRecords(CountRecords&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        next_block_(std::move(other.next_block_)),
        size_(std::exchange(other.size_, 0)) {
    other.blocks_.clear();
  }
  CountRecords& operator=(CountRecords&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    next_block_ = std::move(other.next_block_);
    size_ = std::exchange(other.size_, 0);
    other.blocks_.clear();
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void clear() {
    blocks_.clear();
    next_block_ = {};
    size_ = 0;
  }

  // A new record at the end; it stays valid until the records are cleared.
  CountRecord& append(std::string_view key, uint64_t count) {
    const size_t bytes = record_bytes(key.size());
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) add_block(bytes);
    Block& block = blocks_.back();
    std::byte* place = block.bytes.data() + block.used;
    auto* record = new (place) CountRecord(count, key.size());
    if (!key.empty()) std::memcpy(place + sizeof(CountRecord), key.data(), key.size());
    block.used += bytes;
    ++size_;
    return *record;
  }

  // The records in the order they were appended.
  class Iterator {
   public:
    using value_type = std::pair<std::string_view, uint64_t>;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(const std::vector<Block>* blocks, size_t block, size_t offset)
        : blocks_(blocks), block_(block), offset_(offset) {}

    const CountRecord& record() const {
      return *reinterpret_cast<const CountRecord*>((*blocks_)[block_].bytes.data() + offset_);
    }
    value_type operator*() const { return {record().key(), record().count}; }
    Iterator& operator++() {
      offset_ += record_bytes(record().key().size());
      if (offset_ == (*blocks_)[block_].used) {
        ++block_;
        offset_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return block_ == other.block_ && offset_ == other.offset_; }

   private:
    const std::vector<Block>* blocks_ = nullptr;
    size_t block_ = 0;
    size_t offset_ = 0;
  };

  Iterator begin() const { return Iterator(&blocks_, 0, 0); }
  Iterator end() const { return Iterator(&blocks_, blocks_.size(), 0); }

 private:
  static constexpr size_t kBlockBytes = size_t{2} << 20;

  void add_block(size_t bytes) {
    if (bytes <= kBlockBytes && next_block_.valid()) {
      blocks_.push_back(Block{next_block_.get(), kBlockBytes, 0});
    } else {
      blocks_.push_back(Block::with_capacity(std::max(bytes, kBlockBytes)));
    }
    // Records that fill a block are many: the next block is made ready on a thread of
    // its own meanwhile. The system hands out and clears a new block's pages as they are
    // first written, which on a virtual machine costs about a millisecond a block, and
    // the thread filling the records would otherwise wait for each of them.
    if (blocks_.size() >= 2 && !next_block_.valid()) {
      try {
        next_block_ = std::async(std::launch::async, [] { return LargeZeroedArray<std::byte>(kBlockBytes); });
      } catch (const std::system_error&) {
        // No thread to be had: the next block is made when it is needed.
      }
    }
  }

  // The record and its key, rounded up so that the next record is aligned.
  static size_t record_bytes(size_t key_size) {
    constexpr size_t alignment = alignof(CountRecord);
    return (sizeof(CountRecord) + key_size + alignment - 1) / alignment * alignment;
  }

  std::vector<Block> blocks_;
  // The next block, being made ready; not valid when none is.
  std::future<LargeZeroedArray<std::byte>> next_block_;
  size_t size_ = 0;
};

}  // namespace vorn::treeshake
