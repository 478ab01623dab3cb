#include "common/ast/providers/fully_qualified_name_provider/resolved_names.h"

#include <algorithm>
#include <utility>

#include "common/ast/children/walk_children.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/collections/seeded_hash.h"

namespace vorn::ast {

class ResolvedNames::Walker final : public ChildrenVisitor {
 public:
  Walker(ResolvedNames& names, std::filesystem::path source_path)
      : names_(names), provider_(names.module_spec_, std::move(source_path)) {}

  void visit_stmt(const Stmt& stmt) override {
    const size_t first = names_.names_.size();
    provider_.append_stmt_fully_qualified_names(stmt, names_.names_);
    names_.add(key_of(stmt), first, names_.names_.size());
    FullyQualifiedNameProviderScope scope = provider_.enter_scope(stmt);
    provider_.visit_stmt(stmt);
    walk_stmt_children(stmt, *this);
    provider_.exit_scope(std::move(scope));
  }

  void visit_expr(const Expr& expr) override {
    const size_t first = names_.names_.size();
    std::optional<SharedNames> shared = provider_.append_or_share_expr_fully_qualified_names(expr, names_.names_);
    // The links of a long chain are left to the reader's provider, which keeps one list
    // of names for all of them while they are walked: kept here, the names of every
    // chain of the module would stay until the module's walk is done.
    if (!shared) names_.add(key_of(expr), first, names_.names_.size());
    walk_expr_children(expr, *this);
    if (shared && shared->starts_chain) provider_.release_chain(expr);
  }

 private:
  ResolvedNames& names_;
  FullyQualifiedNameProvider provider_;
};

ResolvedNames::ResolvedNames(const NodeList<Stmt>& body, std::string module_spec, std::filesystem::path source_path)
    : module_spec_(std::move(module_spec)), table_(1024) {
  Walker walker(*this, std::move(source_path));
  for (const Stmt& stmt : body) walker.visit_stmt(stmt);
  // The reader looks the names up in tables of seeded hashes: hashed here, they need not
  // be there.
  names_.hash_all(seeded_hash_bytes);
}

size_t ResolvedNames::slot_of(uintptr_t key) const {
  // Node addresses differ mostly in their middle bits: a multiplicative mix spreads them.
  const uint64_t mixed = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ULL;
  return static_cast<size_t>(mixed >> 32) & (table_.size() - 1);
}

void ResolvedNames::add(uintptr_t key, size_t first, size_t end) {
  // Kept in 32 bits: the nodes of a module with more names or nodes than that (no real
  // source comes near) are left to the provider.
  if (end >= kMetTwice || entries_.size() >= kMetTwice - 1) return;
  const uint32_t count = static_cast<uint32_t>(end - first);
  // A node without names (a constant, an operation) has none wherever it is asked
  // about: having none is a matter of its syntax alone, not of the scope. Such nodes are
  // only found by the scan from the last node asked about; the table, which an asker out
  // of order falls back on, leaves them out and stays small.
  if (count == 0) {
    entries_.push_back(Entry{key, static_cast<uint32_t>(first), count});
    return;
  }
  if (2 * (named_entries_ + 1) > table_.size()) grow();
  for (size_t slot = slot_of(key);; slot = (slot + 1) & (table_.size() - 1)) {
    if (table_[slot] == 0) {
      entries_.push_back(Entry{key, static_cast<uint32_t>(first), count});
      table_[slot] = static_cast<uint32_t>(entries_.size());
      ++named_entries_;
      return;
    }
    Entry& entry = entries_[table_[slot] - 1];
    if (entry.key == key) {
      entry.count = kMetTwice;
      return;
    }
  }
}

void ResolvedNames::grow() {
  table_.assign(table_.size() * 2, 0);
  for (size_t index = 0; index < entries_.size(); ++index) {
    if (entries_[index].count == 0) continue;
    size_t slot = slot_of(entries_[index].key);
    while (table_[slot] != 0) slot = (slot + 1) & (table_.size() - 1);
    table_[slot] = static_cast<uint32_t>(index + 1);
  }
}

const ResolvedNames::Entry* ResolvedNames::find(uintptr_t key) const {
  size_t found = entries_.size();
  const size_t scan_end = std::min(entries_.size(), next_ + kScanAhead);
  for (size_t index = next_; index < scan_end; ++index) {
    if (entries_[index].key == key) {
      found = index;
      break;
    }
  }
  if (found == entries_.size()) {
    for (size_t slot = slot_of(key);; slot = (slot + 1) & (table_.size() - 1)) {
      if (table_[slot] == 0) return nullptr;
      if (entries_[table_[slot] - 1].key == key) {
        found = table_[slot] - 1;
        break;
      }
    }
  }
  next_ = found + 1;
  const Entry& entry = entries_[found];
  return entry.count == kMetTwice ? nullptr : &entry;
}

bool ResolvedNames::append_names(uintptr_t key, NameList& out) const {
  const Entry* entry = find(key);
  if (entry == nullptr) return false;
  out.append_from(names_, entry->first, entry->first + entry->count);
  return true;
}

std::optional<NameListSlice> ResolvedNames::expr_names(const Expr& expr) const {
  const Entry* entry = find(key_of(expr));
  if (entry == nullptr) return std::nullopt;
  return NameListSlice(names_, entry->first, entry->first + entry->count);
}

}  // namespace vorn::ast
