#pragma once

// Turns the names written in one module into fully qualified names: the module spec
// and enclosing definitions for names defined in the module, an import's target for
// imported names, "__builtin__." for builtins, and every star-imported module.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/full_name/name_list.h"
#include "common/ast/providers/fully_qualified_name_provider/chain_names.h"
#include "common/ast/providers/fully_qualified_name_provider/binding_key_shapes.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider_scope.h"
#include "common/ast/providers/imports_provider/imports_tracking_provider.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

// Driven in source order, depth first: for each statement first the queries about
// it, then enter_scope, visit_stmt, the children, and exit_scope with the record
// enter_scope returned. A statement's own bindings are thus visible only after it.
struct FullyQualifiedNameProvider {
  // The names of the definitions around the statements being visited, outermost
  // first, joined by "."; empty at module level.
  std::string scope_name;
  // The module spec, the source path and what the imports seen so far bind.
  ImportsTrackingProvider imports;

  FullyQualifiedNameProvider(std::string module_spec, std::filesystem::path source_path);

  const std::string& module_spec() const { return imports.module_spec; }

  // The current package of the module.
  std::string get_parent_package() const { return imports.get_parent_package(); }

  // For a function or class definition: records where the scope was and where the
  // bindings and star imports stand, then makes the definition the innermost scope.
  FullyQualifiedNameProviderScope enter_scope(const Stmt& stmt);
  // Puts back what enter_scope saved: imports made inside the definition end here.
  void exit_scope(FullyQualifiedNameProviderScope scope);

  // Records the bindings, star imports and importlib alias that the statement makes.
  void visit_stmt(const Stmt& stmt);

  // The fully qualified names of a written dotted name: every binding that the name
  // equals or extends by a "." (else the module's own candidate and, for a builtin
  // name, "__builtin__." + name), then every star-imported module + "." + name.
  // Binding and star-import candidates come in no particular order.
  std::vector<std::string> resolve_fully_qualified_name(std::string_view name) const;

  // Whether an import binds the written dotted name or a prefix of it that ends before
  // a dot, so that the name stands for what the import bound.
  bool is_bound_by_import(std::string_view name) const;

  std::vector<std::string> get_expr_fully_qualified_name(const Expr& expr) const;
  std::vector<std::string> get_stmt_fully_qualified_name(const Stmt& stmt) const;

  // The same three, appending to a list that the caller reuses (`name` must not be
  // one of its names).
  void append_resolved_fully_qualified_names(std::string_view name, NameList& out) const;
  void append_expr_fully_qualified_names(const Expr& expr, NameList& out) const;
  void append_stmt_fully_qualified_names(const Stmt& stmt, NameList& out) const;

  // The expression's names appended to `out`, as append_expr_fully_qualified_names
  // appends them; but for a link of a long chain (see chain_names.h), left where the
  // provider keeps them for every link of the chain, and returned as a view. The view
  // stays valid until the provider enters or leaves a scope, visits a statement or
  // releases the chain. Readers that ask about every node should ask this way.
  std::optional<SharedNames> append_or_share_expr_fully_qualified_names(const Expr& expr, NameList& out) const;
  // Forgets the chain whose outermost link is `top` when it is the chain started last: a
  // reader that walks the chain's links calls it after the walk.
  void release_chain(const Expr& top) const;

 private:
  // A change to bindings or star_imports made inside a definition, with what undoes it.
  struct ImportChange {
    bool is_star_import = false;
    // The binding's key, or the star-imported module spec.
    std::string key;
    // The binding's value before the change; absent when the key was new.
    std::optional<std::string> previous_value;
  };

  void bind(std::string key, std::string value);
  void add_star_import(const std::string& module_spec);
  void undo_import_changes_down_to(size_t mark);

  // `name` inside the current scope: scope_name + "." + name (built in
  // qualified_buffer_), or the name itself at module level.
  std::string_view qualify(std::string_view name) const;

  // Scratch space of the queries, kept from one query to the next so that they do not
  // allocate; no query calls another while it uses them.
  mutable NameList full_names_buffer_;
  mutable std::string qualified_buffer_;

  // The names of `expr`, a link of one of chains_, by the way its kind resolves them.
  NameListSlice chain_link_names(ChainNames& chain, const Expr& expr, size_t full_name_count) const;
  // Resolution depends on the scope and bindings: the chains are forgotten when they change.
  void forget_chains() { chains_.clear(); }

  // The long chains asked about since the scope or the bindings last changed, unless
  // released, in the order they were started (a chain in an argument of another's link
  // starts later and is released sooner). Kept on the heap, so views stay put.
  mutable std::vector<std::unique_ptr<ChainNames>> chains_;
  mutable uint64_t chains_started_ = 0;

  // Changes to the bindings and star imports, recorded while a definition is open.
  std::vector<ImportChange> import_changes_;
  size_t open_definitions_ = 0;
  BindingKeyShapes binding_key_shapes_;
};

}  // namespace vorn::ast
