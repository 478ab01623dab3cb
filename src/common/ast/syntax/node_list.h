#pragma once

// The lists of the syntax tree (bodies, arguments, elements, ...). Their buffers come
// from the node pool like the boxed nodes: a parse allocates hundreds of thousands of
// small lists and a tree's destruction frees them all at once, which the pool's free
// lists absorb where the general-purpose allocator would sort and merge its chunks.

#include <cstddef>
#include <vector>

#include "common/ast/syntax/node_pool.h"

namespace vorn::ast {

template <class T>
struct NodeAllocator {
  using value_type = T;

  NodeAllocator() noexcept = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    static_assert(alignof(T) <= NodePool::kGranularity);
    return static_cast<T*>(NodePool::allocate(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { NodePool::release(block, count * sizeof(T)); }

  template <class U>
  bool operator==(const NodeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using NodeList = std::vector<T, NodeAllocator<T>>;

}  // namespace vorn::ast
