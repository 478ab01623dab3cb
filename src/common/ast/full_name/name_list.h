#pragma once

// A list of names kept in one byte buffer, one after another. The readers of full
// names build many short-lived lists of dotted names for each expression; reusing one
// of these (clear keeps its buffers) costs no allocation per name or per list.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ast {

class NameList {
 public:
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }

  // The name at the index; valid until the list is next changed.
  std::string_view operator[](size_t index) const {
    size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
  }
  std::string_view back() const { return (*this)[size() - 1]; }

  // Empties the list and keeps its buffers for the next names.
  void clear() {
    bytes_.clear();
    ends_.clear();
    hashes_.clear();
  }

  // Whether every name of the list comes with its hash (see hash_all): names added
  // any other way than from a list with hashes leave the list without.
  bool has_hashes() const { return hashes_.size() == ends_.size(); }
  // The hash of the name at the index; the list has hashes.
  uint64_t hash(size_t index) const { return hashes_[index]; }
  // Takes the hash of every name, for readers that look the names up in a table
  // hashed the same way, to whom the list is handed (with append_from).
  void hash_all(uint64_t (*hash_of)(std::string_view)) {
    hashes_.resize(size());
    for (size_t index = 0; index < size(); ++index) hashes_[index] = hash_of((*this)[index]);
  }

  // Appends one name made of the pieces joined as they are. The pieces must not be
  // names of this list: the buffer may move while they are copied.
  void push_back(std::string_view name) {
    bytes_.append(name);
    ends_.push_back(bytes_.size());
  }
  void push_back(std::string_view first, std::string_view second) {
    bytes_.append(first).append(second);
    ends_.push_back(bytes_.size());
  }
  void push_back(std::string_view first, std::string_view second, std::string_view third) {
    bytes_.append(first).append(second).append(third);
    ends_.push_back(bytes_.size());
  }

  // Appends a copy of the name at the index.
  void push_back_copy(size_t index) {
    size_t begin = index == 0 ? 0 : ends_[index - 1];
    size_t length = ends_[index] - begin;
    size_t at = bytes_.size();
    bytes_.resize(at + length);
    std::memcpy(bytes_.data() + at, bytes_.data() + begin, length);
    ends_.push_back(bytes_.size());
  }

  // Appends the name at the index followed by "." and the attribute (which must not
  // be a name of this list).
  void push_back_extended(size_t index, std::string_view attribute) {
    size_t begin = index == 0 ? 0 : ends_[index - 1];
    size_t length = ends_[index] - begin;
    size_t at = bytes_.size();
    bytes_.resize(at + length + 1 + attribute.size());
    char* out = bytes_.data();
    std::memcpy(out + at, out + begin, length);
    out[at + length] = '.';
    if (!attribute.empty()) std::memcpy(out + at + length + 1, attribute.data(), attribute.size());
    ends_.push_back(bytes_.size());
  }

  // Appends the names of another list from first (inclusive) to last (exclusive).
  // Their hashes come with them when both lists have hashes.
  void append_from(const NameList& other, size_t first, size_t last) {
    if (first == last) return;
    if (has_hashes() && other.has_hashes()) {
      hashes_.insert(hashes_.end(), other.hashes_.begin() + static_cast<std::ptrdiff_t>(first),
                     other.hashes_.begin() + static_cast<std::ptrdiff_t>(last));
    }
    const size_t begin = first == 0 ? 0 : other.ends_[first - 1];
    const size_t at = bytes_.size();
    bytes_.append(other.bytes_, begin, other.ends_[last - 1] - begin);
    for (size_t index = first; index < last; ++index) ends_.push_back(at + (other.ends_[index] - begin));
  }

  // Removes the names from first (inclusive) to last (exclusive); later names move up.
  void erase(size_t first, size_t last) {
    if (first == last) return;
    hashes_.clear();
    size_t begin = first == 0 ? 0 : ends_[first - 1];
    size_t removed = ends_[last - 1] - begin;
    bytes_.erase(begin, removed);
    for (size_t index = last; index < ends_.size(); ++index) ends_[index - (last - first)] = ends_[index] - removed;
    ends_.resize(ends_.size() - (last - first));
  }

  std::vector<std::string> to_vector() const {
    std::vector<std::string> names;
    names.reserve(size());
    for (size_t index = 0; index < size(); ++index) names.emplace_back((*this)[index]);
    return names;
  }

  class Iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(const NameList* list, size_t index) : list_(list), index_(index) {}
    std::string_view operator*() const { return (*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const NameList* list_ = nullptr;
    size_t index_ = 0;
  };

  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  std::string bytes_;
  // Where each name ends in bytes_; a name begins where the one before it ends.
  std::vector<size_t> ends_;
  // The hash of each name, when there is one for every name (has_hashes); fewer
  // otherwise. A name added without one leaves fewer for good (until clear): names only
  // come with their hashes as many as they are.
  std::vector<uint64_t> hashes_;
};

// Consecutive names of a list, read where they are kept: a reader that only goes
// through them needs no copy. Valid while the list is not changed.
class NameListSlice {
 public:
  NameListSlice(const NameList& list, size_t first, size_t last) : list_(&list), first_(first), last_(last) {}

  size_t size() const { return last_ - first_; }
  bool empty() const { return first_ == last_; }
  std::string_view operator[](size_t index) const { return (*list_)[first_ + index]; }
  bool has_hashes() const { return list_->has_hashes(); }
  uint64_t hash(size_t index) const { return list_->hash(first_ + index); }
  // Where the names are kept: two slices of one list with the same first name are a
  // list and its beginning, or the other way round.
  const NameList& list() const { return *list_; }
  size_t first() const { return first_; }

 private:
  const NameList* list_;
  size_t first_;
  size_t last_;
};

}  // namespace vorn::ast
