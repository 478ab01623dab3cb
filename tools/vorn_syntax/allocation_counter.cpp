#include "allocation_counter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

// Sizes are taken from the allocator (malloc_usable_size), so blocks need no header and
// the count includes the allocator's rounding. A block taken before the count and given
// back during it counts off, which can take the figure below zero: it is kept signed.
namespace {

bool counting = false;
int64_t live_bytes = 0;
int64_t peak_bytes = 0;

void* allocate(size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  if (counting) {
    live_bytes += static_cast<int64_t>(malloc_usable_size(block));
    peak_bytes = std::max(peak_bytes, live_bytes);
  }
  return block;
}

void release(void* block) {
  if (!block) return;
  if (counting) live_bytes -= static_cast<int64_t>(malloc_usable_size(block));
  std::free(block);
}

size_t clamped(int64_t bytes) { return bytes > 0 ? static_cast<size_t>(bytes) : 0; }

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { release(pointer); }

namespace vorn::tools {

void start_heap_count() {
  live_bytes = 0;
  peak_bytes = 0;
  counting = true;
}

void stop_heap_count() { counting = false; }

size_t get_live_heap_bytes() { return clamped(live_bytes); }
size_t get_peak_heap_bytes() { return clamped(peak_bytes); }

}  // namespace vorn::tools
