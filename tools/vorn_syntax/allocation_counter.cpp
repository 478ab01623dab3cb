#include "allocation_counter.h"

#include <cstdlib>
#include <new>

// Each block carries its size in a header so that delete can count it off.
namespace {

constexpr size_t kHeader = alignof(std::max_align_t);
size_t live_bytes = 0;
size_t peak_bytes = 0;

void* allocate(size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  live_bytes += size;
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  return block + kHeader;
}

void release(void* pointer) {
  if (!pointer) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  live_bytes -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { release(pointer); }

namespace vorn::tools {

size_t get_live_heap_bytes() { return live_bytes; }
size_t get_peak_heap_bytes() { return peak_bytes; }
void reset_peak_heap_bytes() { peak_bytes = live_bytes; }

}  // namespace vorn::tools
