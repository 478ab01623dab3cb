#include "common/ast/syntax/node_pool.h"

#include <atomic>
#include <mutex>
#include <new>

namespace vorn::ast {

namespace {

constexpr size_t kClassCount = NodePool::kMaxPooledSize / NodePool::kGranularity;
constexpr size_t kSlabSize = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

size_t class_of(size_t size) { return size == 0 ? 0 : (size - 1) / NodePool::kGranularity; }

// Where the lists of ended threads go. Never destroyed: trees that outlive static
// destruction may still free nodes.
struct Reserve {
  std::mutex mutex;
  FreeBlock* lists[kClassCount] = {};
  // Whether lists[c] may hold blocks: read without the lock, so that a thread that has
  // run out of blocks does not take the lock on every allocation.
  std::atomic<bool> stocked[kClassCount] = {};
};

Reserve& reserve() {
  static Reserve* instance = new Reserve;
  return *instance;
}

// A thread's lists and the slab it is carving. Plain data, so that it stays usable while
// thread-local objects are being destroyed.
struct ThreadLists {
  FreeBlock* lists[kClassCount];
  char* slab_next;
  char* slab_end;
  bool watched;  // thread_end has been set up for this thread
  bool ended;
};

thread_local ThreadLists lists_of_thread = {};

// The calling thread's lists once it has used the pool, else null. Every allocation and
// release starts here. In a shared library (the extension module) a thread-local
// variable is normally reached through a call into the dynamic loader; this one pointer
// is kept in the initial thread-local block, one load away, which costs the loader a
// few bytes of the space it sets aside for modules loaded later.
#if defined(__GNUC__) && defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local ThreadLists* own_lists = nullptr;

// Hands this thread's lists to the reserve when the thread ends.
struct ThreadEnd {
  ~ThreadEnd() {
    Reserve& shared = reserve();
    std::lock_guard lock(shared.mutex);
    for (size_t c = 0; c < kClassCount; ++c) {
      FreeBlock*& list = lists_of_thread.lists[c];
      while (list) {
        FreeBlock* block = list;
        list = block->next;
        block->next = shared.lists[c];
        shared.lists[c] = block;
      }
      if (shared.lists[c]) shared.stocked[c].store(true, std::memory_order_relaxed);
    }
    lists_of_thread.ended = true;
  }
};

thread_local ThreadEnd thread_end;

// Sets up the hand-over of this thread's lists when it ends, and the pointer to them.
// Called before a thread's lists first get a block, whether it allocates or only frees.
ThreadLists* watch_thread() {
  (void)&thread_end;  // using thread_end registers its destructor for this thread
  lists_of_thread.watched = true;
  own_lists = &lists_of_thread;
  return own_lists;
}

void* allocate_slow(size_t c) {
  ThreadLists& own = lists_of_thread;
  if (!own.watched) watch_thread();
  Reserve& shared = reserve();
  if (shared.stocked[c].load(std::memory_order_relaxed)) {
    std::lock_guard lock(shared.mutex);
    FreeBlock* list = shared.lists[c];
    shared.lists[c] = nullptr;
    shared.stocked[c].store(false, std::memory_order_relaxed);
    if (list) {
      own.lists[c] = list->next;
      return list;
    }
  }
  size_t size = (c + 1) * NodePool::kGranularity;
  if (static_cast<size_t>(own.slab_end - own.slab_next) < size) {
    // The rest of the old slab (less than one block) is given up.
    own.slab_next = static_cast<char*>(::operator new(kSlabSize));
    own.slab_end = own.slab_next + kSlabSize;
  }
  void* block = own.slab_next;
  own.slab_next += size;
  return block;
}

}  // namespace

void* NodePool::allocate(size_t size) {
  if (size > kMaxPooledSize) return ::operator new(size);
  size_t c = class_of(size);
  ThreadLists* own = own_lists;
  if (!own) return allocate_slow(c);
  FreeBlock*& list = own->lists[c];
  if (FreeBlock* block = list) {
    list = block->next;
    // The next allocation of this size reads the next block, which was freed with some
    // earlier tree and is rarely still in cache: start fetching it now.
    __builtin_prefetch(list);
    return block;
  }
  return allocate_slow(c);
}

void NodePool::release(void* block, size_t size) noexcept {
  if (!block) return;
  if (size > kMaxPooledSize) {
    ::operator delete(block);
    return;
  }
  size_t c = class_of(size);
  auto* freed = static_cast<FreeBlock*>(block);
  ThreadLists* own = own_lists;
  if (!own) own = watch_thread();
  if (own->ended) {
    // Freed during this thread's own teardown: straight to the reserve.
    Reserve& shared = reserve();
    std::lock_guard lock(shared.mutex);
    freed->next = shared.lists[c];
    shared.lists[c] = freed;
    shared.stocked[c].store(true, std::memory_order_relaxed);
    return;
  }
  freed->next = own->lists[c];
  own->lists[c] = freed;
}

}  // namespace vorn::ast
