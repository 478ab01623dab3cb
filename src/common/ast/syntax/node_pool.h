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

namespace node_pool_detail {

struct FreeBlock {
  FreeBlock* next;
  // In the shared reserve, where whole lists wait: the first block of the next list.
  FreeBlock* next_list;
};

// The calling thread's free lists, one per size class, while the thread may use them
// without further checks; null before its first use of the pool and once it is ending.
// Kept in the initial thread-local block (one load away, also in a shared library), so
// that the common case of an allocation or a release is inlined where it is asked for.
#if defined(__GNUC__) && defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
extern constinit thread_local FreeBlock** thread_free_lists;

}  // namespace node_pool_detail

class NodePool {
 public:
  // Sizes up to this many bytes come from the pool; larger ones from operator new.
  static constexpr size_t kMaxPooledSize = 1024;
  static constexpr size_t kGranularity = 16;
  static constexpr size_t kClassCount = kMaxPooledSize / kGranularity;

  static void* allocate(size_t size) {
    using node_pool_detail::FreeBlock;
    if (size != 0 && size <= kMaxPooledSize) {
      if (FreeBlock** lists = node_pool_detail::thread_free_lists) {
        FreeBlock*& list = lists[class_of(size)];
        if (FreeBlock* block = list) {
          list = block->next;
          // The next allocation of this size reads the next block, which was freed with
          // some earlier tree and is rarely still in cache: start fetching it now.
          __builtin_prefetch(list);
          return block;
        }
      }
    }
    return allocate_slow(size);
  }

  static void release(void* block, size_t size) noexcept {
    using node_pool_detail::FreeBlock;
    if (block && size != 0 && size <= kMaxPooledSize) {
      if (FreeBlock** lists = node_pool_detail::thread_free_lists) {
        auto* freed = static_cast<FreeBlock*>(block);
        FreeBlock*& list = lists[class_of(size)];
        freed->next = list;
        list = freed;
        return;
      }
    }
    release_slow(block, size);
  }

  // Hands the calling thread's free blocks to the shared reserve, where any thread that
  // runs out draws on them. A thread that frees what another allocates calls this, so
  // that the blocks go round rather than pile up on one side.
  static void share_free_blocks() noexcept;

  // The size class of a size from 1 to kMaxPooledSize.
  static constexpr size_t class_of(size_t size) { return (size - 1) / kGranularity; }

 private:
  // Everything else: large blocks, a thread's first use, a list that ran out, a thread
  // that is ending.
  static void* allocate_slow(size_t size);
  static void release_slow(void* block, size_t size) noexcept;
};

}  // namespace vorn::ast
