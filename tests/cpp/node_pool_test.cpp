/*
 * Tests how a pool of fixed-size blocks reuses memory, within one thread and between two. The
 * tests compare block addresses only and never write to the blocks. Each block goes back with the
 * size it was allocated with.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>
#include <vector>

#include "common/ast/syntax/node_pool.h"

using vorn::ast::NodePool;

namespace {

constexpr size_t kSize = 48;

std::vector<void*> allocate_blocks(size_t count) {
  std::vector<void*> blocks;
  for (size_t i = 0; i < count; ++i) blocks.push_back(NodePool::allocate(kSize));
  return blocks;
}

void release_blocks(const std::vector<void*>& blocks) {
  for (void* block : blocks) NodePool::release(block, kSize);
}

}  // namespace

TEST(NodePool, AThreadReusesWhatItFreed) {
  std::thread([] {
    std::vector<void*> first = allocate_blocks(100);
    release_blocks(first);
    std::vector<void*> second = allocate_blocks(100);
    // Compared as sets, because the order in which blocks come back does not matter.
    EXPECT_EQ(std::set<void*>(first.begin(), first.end()), std::set<void*>(second.begin(), second.end()));
    release_blocks(second);
  }).join();
}

// One thread frees what another allocates: shared, the blocks reach the allocating thread
// while the freeing one is still running, instead of piling up on its lists.
TEST(NodePool, SharedBlocksReachAnotherThreadWhileTheFreeingOneRuns) {
  std::vector<void*> freed;
  std::promise<void> shared_done;
  std::promise<void> allowed_to_end;
  std::thread freeing([&] {
    freed = allocate_blocks(1000);
    release_blocks(freed);
    // Must come before the promise is set, or the other thread could allocate before the blocks
    // are shared.
    NodePool::share_free_blocks();
    shared_done.set_value();
    // Keeps this thread alive, so its end cannot be what hands the blocks over.
    allowed_to_end.get_future().wait();
  });
  shared_done.get_future().wait();
  std::thread([&] {
    std::vector<void*> taken = allocate_blocks(1000);
    // Reading `freed` needs no lock: the freeing thread wrote it before setting the promise waited
    // on above.
    std::set<void*> shared(freed.begin(), freed.end());
    size_t reused = 0;
    for (void* block : taken) reused += shared.count(block);
    EXPECT_EQ(reused, 1000u);
    release_blocks(taken);
  }).join();
  allowed_to_end.set_value();
  freeing.join();
}
