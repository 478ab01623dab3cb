#pragma once

// Owning pointers with value semantics for the recursive parts of the syntax tree:
// copying copies the pointee (a deep copy of the subtree), comparing compares it.

#include <cassert>
#include <memory>
#include <new>
#include <utility>

#include "common/ast/syntax/deferred.h"
#include "common/ast/syntax/node_list.h"
#include "common/ast/syntax/node_pool.h"

namespace vorn::ast {

// Boxed nodes live in the node pool (node_pool.h).
template <class T>
struct NodeDeleter {
  void operator()(T* node) const noexcept {
    node->~T();
    NodePool::release(node, sizeof(T));
  }
};

template <class T>
using NodePtr = std::unique_ptr<T, NodeDeleter<T>>;

template <class T, class... Args>
NodePtr<T> make_node(Args&&... args) {
  static_assert(alignof(T) <= NodePool::kGranularity);
  void* block = NodePool::allocate(sizeof(T));
  try {
    return NodePtr<T>(new (block) T(std::forward<Args>(args)...));
  } catch (...) {
    NodePool::release(block, sizeof(T));
    throw;
  }
}

// Always holds a value (except after being moved from, when it may only be
// assigned to or destroyed).
template <class T>
class Box {
 public:
  // Two overloads rather than one by-value parameter: a node moved in is moved once.
  Box(T&& value) : ptr_(make_node<T>(std::move(value))) {}
  Box(const T& value) : ptr_(make_node<T>(value)) {}
  // The node is built in the box's block (see deferred.h).
  template <class Make>
  Box(Deferred<Make>&& node) : ptr_(make_node<T>(std::move(node))) {}
  Box(const Box& other) : ptr_(make_node<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = make_node<T>(*other.ptr_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }

  friend bool operator==(const Box& a, const Box& b) { return *a.ptr_ == *b.ptr_; }

 private:
  template <class U>
  friend class OptionalBox;

  NodePtr<T> ptr_;
};

// An optional child: empty, or owning one value.
template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullptr_t) {}
  OptionalBox(T&& value) : ptr_(make_node<T>(std::move(value))) {}
  OptionalBox(const T& value) : ptr_(make_node<T>(value)) {}
  OptionalBox(Box<T> value) : ptr_(std::move(value.ptr_)) {}
  OptionalBox(const OptionalBox& other) : ptr_(other.ptr_ ? make_node<T>(*other.ptr_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& other) {
    if (this != &other) ptr_ = other.ptr_ ? make_node<T>(*other.ptr_) : nullptr;
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  ~OptionalBox() = default;

  bool has_value() const { return ptr_ != nullptr; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() { ptr_.reset(); }

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  NodePtr<T> ptr_;
};

}  // namespace vorn::ast
