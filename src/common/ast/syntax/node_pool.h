#pragma once

// Memory for the boxed nodes and the lists of syntax trees. A parse allocates and a tree's
// destruction frees them by the hundred thousand, all of a few sizes; a free list per size
// makes each of these a handful of instructions, where the general-purpose allocator
// spends far more (and, after a large tree is freed, sorts all of its blocks again on
// the next large request).
//
// Each thread allocates from and frees to its own lists, without locks. A block may be
// freed on another thread than the one that allocated it: it simply joins that thread's
// lists. When a thread ends, its lists go to a shared reserve that other threads draw
// on. Node memory is reused, never given back to the system: a process holds at most the
// nodes of its largest moment.

#include <cstddef>

namespace vorn::ast {

class NodePool {
 public:
  // Sizes up to this many bytes come from the pool; larger ones from operator new.
  static constexpr size_t kMaxPooledSize = 1024;
  static constexpr size_t kGranularity = 16;

  static void* allocate(size_t size);
  static void release(void* block, size_t size) noexcept;
};

}  // namespace vorn::ast
