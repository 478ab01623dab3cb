#pragma once

// The fully qualified names of every statement and expression of a module, found in one
// walk ahead of the walk that asks for them, so that finding them can be done on another
// thread.
//
// The walk is the one a reader of the whole tree makes with the provider: for each
// statement its names first, then enter_scope, visit_stmt, the children
// (walk_stmt_children) and exit_scope; for each expression its names, then its children.
// A node's names are thus those the provider gives at the node's own place in that
// walk. A reader that asks about a node elsewhere (a decorator before its definition's
// scope is entered) must ask the provider itself, as for the links of a long chain of
// attributes and calls, which are not kept here (see chain_names.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ast/full_name/name_list.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

class ResolvedNames {
 public:
  ResolvedNames(const NodeList<Stmt>& body, std::string module_spec, std::filesystem::path source_path);

  const std::string& module_spec() const { return module_spec_; }

  // Appends the names of the node to `out`, as append_stmt_fully_qualified_names or
  // append_expr_fully_qualified_names would at its place in the walk, with their seeded
  // hashes (seeded_hash_bytes) when `out` has hashes so far; false, appending
  // nothing, for a node the walk did not meet (nor, at times, for one it found no names
  // for: see add).
  bool append_stmt_names(const Stmt& stmt, NameList& out) const { return append_names(key_of(stmt), out); }
  bool append_expr_names(const Expr& expr, NameList& out) const { return append_names(key_of(expr), out); }
  // The same names read in place, with their hashes; nothing where append_expr_names
  // would return false.
  std::optional<NameListSlice> expr_names(const Expr& expr) const;

 private:
  class Walker;

  // A statement and an expression may share an address (one held at the start of the
  // other's storage): the low bit, free in both, tells them apart.
  static uintptr_t key_of(const Stmt& stmt) { return reinterpret_cast<uintptr_t>(&stmt) | 1; }
  static uintptr_t key_of(const Expr& expr) { return reinterpret_cast<uintptr_t>(&expr); }

  struct Entry {
    uintptr_t key = 0;
    uint32_t first = 0;
    uint32_t count = 0;
  };
  // A node met twice gets no names: asked about, it is left to the provider.
  static constexpr uint32_t kMetTwice = UINT32_MAX;
  // How far past the last node asked about the next is looked for before the table.
  static constexpr size_t kScanAhead = 32;

  // The node's names are those of names_ from first to end.
  void add(uintptr_t key, size_t first, size_t end);
  // The node's entry; null for a node the walk did not meet or met twice.
  const Entry* find(uintptr_t key) const;
  bool append_names(uintptr_t key, NameList& out) const;
  size_t slot_of(uintptr_t key) const;
  void grow();

  std::string module_spec_;
  // Every node's names, one after the other in walk order.
  NameList names_;
  // Each node met, in walk order. A walk asks about the nodes in this order, mostly
  // passing over some (the expressions of code it does not count): the next node asked
  // about is looked for just after the last one first.
  std::vector<Entry> entries_;
  // Moved by every question: the names are asked about by one thread at a time.
  mutable size_t next_ = 0;
  // Each node with names: its index in entries_ plus one (0: an empty slot), by open
  // addressing; a power of two in size, at most half full.
  std::vector<uint32_t> table_;
  size_t named_entries_ = 0;
};

}  // namespace vorn::ast
