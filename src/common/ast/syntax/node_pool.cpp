#include "common/ast/syntax/node_pool.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace vorn::ast {

namespace node_pool_detail {

#if defined(__GNUC__) && defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
constinit thread_local FreeBlock** thread_free_lists = nullptr;

}  // namespace node_pool_detail

namespace {

using node_pool_detail::FreeBlock;
using node_pool_detail::thread_free_lists;

constexpr size_t kClassCount = NodePool::kClassCount;
constexpr size_t kSlabSize = 64 * 1024;

static_assert(sizeof(FreeBlock) <= NodePool::kGranularity, "a free block fits the smallest size");

// Where the lists of ended threads and shared blocks go, per size class a stack of whole
// lists, so that giving or taking a list costs the same however long it is. Never
// destroyed: trees that outlive static destruction may still free nodes.
struct Reserve {
  std::mutex mutex;
  FreeBlock* lists[kClassCount] = {};
  // Whether lists[c] may hold blocks: read without the lock, so that a thread that has
  // run out of blocks does not take the lock on every allocation.
  std::atomic<bool> stocked[kClassCount] = {};

  // Both with the mutex held.
  void push_list(size_t c, FreeBlock* list) {
    list->next_list = lists[c];
    lists[c] = list;
    stocked[c].store(true, std::memory_order_relaxed);
  }
  FreeBlock* pop_list(size_t c) {
    FreeBlock* list = lists[c];
    if (list) lists[c] = list->next_list;
    if (!lists[c]) stocked[c].store(false, std::memory_order_relaxed);
    return list;
  }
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

// Hands this thread's lists to the reserve when the thread ends. From then on the
// thread's allocations and releases take the slow path, which goes to the reserve.
struct ThreadEnd {
  ~ThreadEnd() {
    thread_free_lists = nullptr;
    Reserve& shared = reserve();
    std::lock_guard lock(shared.mutex);
    for (size_t c = 0; c < kClassCount; ++c) {
      if (FreeBlock* list = std::exchange(lists_of_thread.lists[c], nullptr)) shared.push_list(c, list);
    }
    lists_of_thread.ended = true;
  }
};

thread_local ThreadEnd thread_end;

// Sets up the hand-over of this thread's lists when it ends, and opens the fast paths.
// Called before a thread's lists first get a block, whether it allocates or only frees.
void watch_thread() {
  (void)&thread_end;  // using thread_end registers its destructor for this thread
  lists_of_thread.watched = true;
  thread_free_lists = lists_of_thread.lists;
}

}  // namespace

void* NodePool::allocate_slow(size_t size) {
  if (size > kMaxPooledSize) return ::operator new(size);
  size_t c = size == 0 ? 0 : class_of(size);
  ThreadLists& own = lists_of_thread;
  if (!own.watched) watch_thread();
  if (FreeBlock* block = own.lists[c]) {
    // A size of 0, or a thread that is ending and still allocates.
    own.lists[c] = block->next;
    return block;
  }
  Reserve& shared = reserve();
  if (shared.stocked[c].load(std::memory_order_relaxed)) {
    std::lock_guard lock(shared.mutex);
    if (FreeBlock* list = shared.pop_list(c)) {
      own.lists[c] = list->next;
      return list;
    }
  }
  size_t block_size = (c + 1) * kGranularity;
  if (static_cast<size_t>(own.slab_end - own.slab_next) < block_size) {
    // The rest of the old slab (less than one block) is given up.
    own.slab_next = static_cast<char*>(::operator new(kSlabSize));
    own.slab_end = own.slab_next + kSlabSize;
  }
  void* block = own.slab_next;
  own.slab_next += block_size;
  return block;
}

void NodePool::release_slow(void* block, size_t size) noexcept {
  if (!block) return;
  if (size > kMaxPooledSize) {
    ::operator delete(block);
    return;
  }
  size_t c = size == 0 ? 0 : class_of(size);
  auto* freed = static_cast<FreeBlock*>(block);
  ThreadLists& own = lists_of_thread;
  if (own.ended) {
    // Freed during this thread's own teardown: straight to the reserve.
    Reserve& shared = reserve();
    std::lock_guard lock(shared.mutex);
    freed->next = nullptr;
    shared.push_list(c, freed);
    return;
  }
  if (!own.watched) watch_thread();
  freed->next = own.lists[c];
  own.lists[c] = freed;
}

void NodePool::share_free_blocks() noexcept {
  ThreadLists& own = lists_of_thread;
  if (own.ended) return;
  Reserve& shared = reserve();
  std::lock_guard lock(shared.mutex);
  for (size_t c = 0; c < kClassCount; ++c) {
    if (FreeBlock* list = std::exchange(own.lists[c], nullptr)) shared.push_list(c, list);
  }
}

}  // namespace vorn::ast
