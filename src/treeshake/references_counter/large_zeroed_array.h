#pragma once

// A fixed-size array of zero bytes for the large tables of the counts. On Linux, an
// array of several megabytes is placed on 2 MiB boundaries and marked for transparent
// huge pages: the tables are read at random places, and with 4 KiB pages nearly every
// read would also miss the processor's table of page translations.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vorn::treeshake {

template <class T>
class LargeZeroedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargeZeroedArray() = default;
  explicit LargeZeroedArray(size_t size) : size_(size) {
    if (size == 0) return;
    size_t bytes = size * sizeof(T);
    void* memory = nullptr;
    if (bytes >= kHugePage) {
      bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      memory = std::aligned_alloc(kHugePage, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
      if (memory != nullptr) ::madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    } else {
      memory = std::malloc(bytes);
    }
    if (memory == nullptr) throw std::bad_alloc();
    data_.reset(static_cast<T*>(memory));
    zero(static_cast<std::byte*>(memory), bytes);
  }

  LargeZeroedArray(LargeZeroedArray&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  LargeZeroedArray& operator=(LargeZeroedArray&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }

 private:
  static constexpr size_t kHugePage = size_t{2} << 20;
  // From this size on, an array is cleared by several threads at once: writing a page
  // first makes the system hand it out and clear it, which on a virtual machine costs
  // about a millisecond a megabyte, and the threads' page faults are served side by side.
  static constexpr size_t kZeroedInParts = size_t{4} << 20;
  static constexpr size_t kMostParts = 4;

  static void zero(std::byte* memory, size_t bytes) {
    if (bytes < kZeroedInParts) {
      std::memset(memory, 0, bytes);
      return;
    }
    const size_t parts = std::min(kMostParts, bytes / kHugePage);
    const size_t part_bytes = (bytes / parts + kHugePage - 1) / kHugePage * kHugePage;
    std::vector<std::future<void>> others;
    size_t from = part_bytes;
    try {
      for (; from < bytes; from += part_bytes) {
        const size_t size = std::min(part_bytes, bytes - from);
        others.push_back(std::async(std::launch::async, [memory, from, size] { std::memset(memory + from, 0, size); }));
      }
    } catch (const std::system_error&) {
      // No thread to be had: the rest is cleared here.
      std::memset(memory + from, 0, bytes - from);
    }
    std::memset(memory, 0, std::min(part_bytes, bytes));
    for (std::future<void>& other : others) other.get();
  }

  struct Free {
    void operator()(T* memory) const { std::free(memory); }
  };

  std::unique_ptr<T[], Free> data_;
  size_t size_ = 0;
};

}  // namespace vorn::treeshake
