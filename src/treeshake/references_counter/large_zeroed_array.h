#pragma once

// A fixed-size array of zero bytes for the large tables of the counts. On Linux, an
// array of several megabytes is placed on 2 MiB boundaries and marked for transparent
// huge pages: the tables are read at random places, and with 4 KiB pages nearly every
// read would also miss the processor's table of page translations.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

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
    std::memset(memory, 0, bytes);
    data_.reset(static_cast<T*>(memory));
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

  struct Free {
    void operator()(T* memory) const { std::free(memory); }
  };

  std::unique_ptr<T[], Free> data_;
  size_t size_ = 0;
};

}  // namespace vorn::treeshake
