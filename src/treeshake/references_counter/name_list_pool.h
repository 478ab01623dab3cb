#pragma once

// Name lists for a walk that needs one per level of nesting: a list is borrowed for as
// long as a step uses its names and then goes back, emptied but with its buffers, for
// the next step to fill. After the first few statements no list allocates again.

#include <memory>
#include <utility>
#include <vector>

#include "common/ast/full_name/name_list.h"

namespace vorn::treeshake {

class NameListPool {
 public:
  // An empty list, owned until this goes out of scope.
  class Borrowed {
   public:
    Borrowed(NameListPool& pool, std::unique_ptr<ast::NameList> list) : pool_(pool), list_(std::move(list)) {}
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    // Moving hands the list on: the one moved from gives nothing back.
    Borrowed(Borrowed&& other) noexcept : pool_(other.pool_), list_(std::move(other.list_)) {}
    Borrowed& operator=(Borrowed&&) = delete;
    ~Borrowed() {
      if (list_ == nullptr) return;
      list_->clear();
      pool_.spare_.push_back(std::move(list_));
    }

    ast::NameList& operator*() const { return *list_; }
    ast::NameList* operator->() const { return list_.get(); }

   private:
    NameListPool& pool_;
    std::unique_ptr<ast::NameList> list_;
  };

  Borrowed borrow() {
    if (spare_.empty()) return Borrowed(*this, std::make_unique<ast::NameList>());
    std::unique_ptr<ast::NameList> list = std::move(spare_.back());
    spare_.pop_back();
    return Borrowed(*this, std::move(list));
  }

 private:
  std::vector<std::unique_ptr<ast::NameList>> spare_;
};

}  // namespace vorn::treeshake
