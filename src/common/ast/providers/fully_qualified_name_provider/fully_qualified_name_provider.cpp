/*
 * Keeps a scope name and a table of import bindings in step with a walk over one module's
 * statements, and resolves written names against them. Entering a definition, visiting a statement
 * and leaving a definition change that state; the const queries read it, filling scratch buffers
 * and a cache of long chains. Expression and statement queries first get the full names as
 * written, prefix the scope where the kind calls for it, and hand each to
 * append_resolved_fully_qualified_names, which holds the lookup rules. Bindings made inside a
 * definition go into an undo log, so each enter_scope needs its matching exit_scope, innermost
 * first.
 */
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"

#include "common/ast/checkers/is_importlib_import.h"
#include "common/ast/finders/find_dynamic_import.h"
#include "common/ast/full_name/get_full_name_for_expr.h"
#include "common/ast/full_name/get_full_name_for_stmt.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/providers/fully_qualified_name_provider/builtin_names.h"
#include "common/collections/seeded_hash.h"

namespace vorn::ast {

namespace {

// Ends in its dot, so that prefix and name are simply joined: print gives __builtin__.print.
constexpr std::string_view kBuiltinPrefix = "__builtin__.";

std::string concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return text;
}

// The name of the scope that a statement opens, if it opens one.
const std::string* scope_opened_by(const Stmt& stmt) {
  if (const auto* function = stmt.as<StmtFunctionDef>()) return &function->name;
  if (const auto* class_def = stmt.as<StmtClassDef>()) return &class_def->name;
  return nullptr;
}

}  // namespace

FullyQualifiedNameProvider::FullyQualifiedNameProvider(std::string module_spec, std::filesystem::path source_path) {
  imports.module_spec = std::move(module_spec);
  imports.source_path = std::move(source_path);
}

// Returns an empty record for a statement that opens no scope, which exit_scope then treats as
// nothing to restore. For a definition the previous name is stored even at module level, where it
// is an empty string rather than absent. Entering f inside A turns "A" into "A.f".
FullyQualifiedNameProviderScope FullyQualifiedNameProvider::enter_scope(const Stmt& stmt) {
  FullyQualifiedNameProviderScope scope;
  forget_chains();
  const std::string* name = scope_opened_by(stmt);
  if (!name) return scope;
  scope.previous_scope_name = scope_name;
  if (!scope_name.empty()) scope_name += '.';
  scope_name += *name;
  // Rather than a copy of the bindings and star imports, which most definitions leave
  // as they are, the changes made inside are recorded and undone on exit.
  scope.import_changes_mark = import_changes_.size();
  // From here on bind and add_star_import log their changes; at a count of zero they do not, since
  // nothing would ever undo them.
  ++open_definitions_;
  return scope;
}

void FullyQualifiedNameProvider::exit_scope(FullyQualifiedNameProviderScope scope) {
  forget_chains();
  if (scope.previous_scope_name) scope_name = std::move(*scope.previous_scope_name);
  if (scope.import_changes_mark) {
    undo_import_changes_down_to(*scope.import_changes_mark);
    --open_definitions_;
  }
}

// Going from newest to oldest matters when a key is bound more than once inside. If k was v0
// outside and became v1 and then v2, the log holds v0 and v1; undoing sets k to v1 and then to v0.
// The other order would leave v1.
void FullyQualifiedNameProvider::undo_import_changes_down_to(size_t mark) {
  while (import_changes_.size() > mark) {
    ImportChange& change = import_changes_.back();
    if (change.is_star_import) {
      imports.star_imports.erase(change.key);
    } else if (change.previous_value) {
      imports.bindings.insert_or_assign(std::move(change.key), std::move(*change.previous_value));
    } else {
      imports.bindings.erase(change.key);
    }
    // Removed last, because `change` refers to this element and its strings are used above.
    import_changes_.pop_back();
  }
}

// Replaces an existing binding of the key, so the latest import wins. The key's shape is
// registered first: lookups skip keys whose shape is unknown, so a binding stored without it could
// go unfound.
void FullyQualifiedNameProvider::bind(std::string key, std::string value) {
  binding_key_shapes_.add(key);
  if (open_definitions_ == 0) {
    imports.bindings.insert_or_assign(std::move(key), std::move(value));
    return;
  }
  // The key is passed as a copy because the log entry takes it afterwards. When the key already
  // exists, try_emplace leaves `value` unmoved, which the branch below depends on.
  auto [binding, inserted] = imports.bindings.try_emplace(key, std::move(value));
  ImportChange change{false, std::move(key), std::nullopt};
  if (!inserted) {
    change.previous_value = std::move(binding->second);
    binding->second = std::move(value);
  }
  import_changes_.push_back(std::move(change));
}

void FullyQualifiedNameProvider::add_star_import(const std::string& module_spec) {
  bool inserted = imports.star_imports.insert(module_spec).second;
  // A module already star-imported is not logged; otherwise leaving the definition would erase the
  // outer import as well.
  if (inserted && open_definitions_ != 0) import_changes_.push_back(ImportChange{true, module_spec, std::nullopt});
}

void FullyQualifiedNameProvider::visit_stmt(const Stmt& stmt) {
  forget_chains();
  // Done ahead of the import branches, since they return early. A statement that is no importlib
  // import leaves the earlier alias in place for find_dynamic_import.
  if (std::optional<std::string> alias = is_importlib_import(stmt)) imports.importlib_alias = std::move(alias);

  if (const auto* import = stmt.as<StmtImport>()) {
    // The key is the name as the code will write it: "import numpy as np" binds np to numpy, while
    // "import a.b" binds the dotted key a.b to itself.
    for (const Alias& alias : import->names) bind(alias.asname ? *alias.asname : alias.name, alias.name);
    return;
  }

  if (const auto* import_from = stmt.as<StmtImportFrom>()) {
    auto specs = get_import_from_absolute_module_spec(*import_from, get_parent_package(), false);
    if (!specs) return;  // an unresolvable relative import binds nothing
    for (const std::string& spec : specs.value()) {
      for (const Alias& alias : import_from->names) {
        if (alias.name == "*") {
          add_star_import(spec);
        } else {
          // "from os import path as p" binds p to os.path.
          bind(alias.asname ? *alias.asname : alias.name, concat(spec, ".", alias.name));
        }
      }
    }
    return;
  }

  for (DynamicImport& dynamic_import : find_dynamic_import(stmt, imports.importlib_alias)) {
    bind(std::move(dynamic_import.bound_name), std::move(dynamic_import.module_spec));
  }
}

// Collects each matching binding rather than stopping at the longest. With a and a.b both bound to
// themselves, a.b.c is found through a and again through a.b, and is pushed both times.
void FullyQualifiedNameProvider::append_resolved_fully_qualified_names(std::string_view name, NameList& out) const {
  // A binding K matches when the name is K or begins with K and a dot, so the keys
  // that can match are the name and its prefixes up to each dot: look those up
  // rather than test every binding.
  bool matched = false;
  auto add_binding_candidate = [&](std::string_view key) {
    if (!binding_key_shapes_.may_be_key(key)) return;
    auto binding = imports.bindings.find(key);
    if (binding == imports.bindings.end()) return;
    matched = true;
    // The rest of the name keeps its leading dot, so no separator is added: np.array with np bound
    // to numpy gives numpy plus ".array". For a whole-name match the rest is empty.
    out.push_back(binding->second, name.substr(key.size()));
  };
  if (!imports.bindings.empty()) {
    // A prefix with more dots than any key has cannot be a key, nor can a longer one.
    size_t dots = 0;
    size_t dot = name.find('.');
    for (; dot != std::string_view::npos && dots <= binding_key_shapes_.max_dots(); dot = name.find('.', dot + 1)) {
      add_binding_candidate(name.substr(0, dot));
      ++dots;
    }
    // Reached with a dot left over when the walk stopped at the dot limit; the whole name then has
    // too many dots to be a key. With a limit of 0, a.b.c tries just a.
    if (dot == std::string_view::npos && dots <= binding_key_shapes_.max_dots()) add_binding_candidate(name);
  }
  if (!matched) {
    out.push_back(imports.module_spec, ".", name);
    if (is_builtin_name(name)) out.push_back(kBuiltinPrefix, name);
  }
  // Added whether or not a binding matched, as a star import may also supply the name.
  for (const std::string& star_import : imports.star_imports) out.push_back(star_import, ".", name);
}

// Walks the same prefixes as append_resolved_fully_qualified_names but stops at the first hit.
// With os bound, os.path is bound and osx is not. Star imports do not count.
bool FullyQualifiedNameProvider::is_bound_by_import(std::string_view name) const {
  if (imports.bindings.empty()) return false;
  auto is_key = [&](std::string_view key) {
    return binding_key_shapes_.may_be_key(key) && imports.bindings.contains(key);
  };
  size_t dots = 0;
  size_t dot = name.find('.');
  for (; dot != std::string_view::npos && dots <= binding_key_shapes_.max_dots(); dot = name.find('.', dot + 1)) {
    if (is_key(name.substr(0, dot))) return true;
    ++dots;
  }
  return dot == std::string_view::npos && dots <= binding_key_shapes_.max_dots() && is_key(name);
}

// The view returned inside a scope points into qualified_buffer_ and is overwritten by the next
// call, so it must be used up before qualifying another name.
std::string_view FullyQualifiedNameProvider::qualify(std::string_view name) const {
  if (scope_name.empty()) return name;
  qualified_buffer_.assign(scope_name).append(1, '.').append(name);
  return qualified_buffer_;
}

std::vector<std::string> FullyQualifiedNameProvider::resolve_fully_qualified_name(std::string_view name) const {
  NameList names;
  append_resolved_fully_qualified_names(name, names);
  return names.to_vector();
}

std::vector<std::string> FullyQualifiedNameProvider::get_expr_fully_qualified_name(const Expr& expr) const {
  NameList names;
  append_expr_fully_qualified_names(expr, names);
  return names.to_vector();
}

std::vector<std::string> FullyQualifiedNameProvider::get_stmt_fully_qualified_name(const Stmt& stmt) const {
  NameList names;
  append_stmt_fully_qualified_names(stmt, names);
  return names.to_vector();
}

void FullyQualifiedNameProvider::append_expr_fully_qualified_names(const Expr& expr, NameList& out) const {
  std::optional<SharedNames> shared = append_or_share_expr_fully_qualified_names(expr, out);
  if (shared) out.append_from(shared->names.list(), shared->names.first(), shared->names.first() + shared->names.size());
}

std::optional<SharedNames> FullyQualifiedNameProvider::append_or_share_expr_fully_qualified_names(const Expr& expr,
                                                                                               NameList& out) const {
  // A link of a chain already started is answered from that chain, without computing its full
  // names again.
  for (const std::unique_ptr<ChainNames>& chain : chains_) {
    auto link = chain->links.find(&expr);
    if (link != chain->links.end()) return SharedNames{chain_link_names(*chain, expr, link->second), chain->id, false};
  }
  NameList& full_names = full_names_buffer_;
  full_names.clear();
  append_full_names_for_expr(expr, full_names);
  if (full_names.empty()) return std::nullopt;
  const ExprKind kind = expr.kind();
  if (full_names.size() > kMaxDoubledNames &&
      (kind == ExprKind::Attribute || kind == ExprKind::Call || kind == ExprKind::Subscript)) {
    auto chain = std::make_unique<ChainNames>();
    chain->top = &expr;
    chain->id = ++chains_started_;
    // A copy, because full_names is the scratch buffer that the next query clears.
    chain->full_names = full_names;
    chain->links.emplace(&expr, full_names.size());
    for (const ChainLink& link : links_sharing_full_names(expr, full_names.size())) {
      chain->links.emplace(link.expr, link.full_name_count);
    }
    chains_.push_back(std::move(chain));
    ChainNames& started = *chains_.back();
    // This is the one return that sets starts_chain, telling the reader which expression to pass
    // to release_chain after its walk.
    return SharedNames{chain_link_names(started, expr, started.full_names.size()), started.id, true};
  }
  const NameResolution resolution = resolution_of(kind);
  const bool in_scope = resolution != NameResolution::kAsWritten;
  const bool as_written = resolution != NameResolution::kInScope;
  for (std::string_view full_name : full_names) {
    // The scoped reading comes before the written one. For print inside f of module m, with no
    // imports, this gives m.f.print, then m.print and __builtin__.print.
    if (in_scope) append_resolved_fully_qualified_names(qualify(full_name), out);
    if (as_written) append_resolved_fully_qualified_names(full_name, out);
  }
  return std::nullopt;
}

// Resolves the chain's whole list once per NameResolution and serves each link a leading part of
// it. The loop must add names in the same order as append_or_share_expr_fully_qualified_names, so
// that a link reads the same names either way. full_name_count must not exceed the size of
// chain.full_names.
NameListSlice FullyQualifiedNameProvider::chain_link_names(ChainNames& chain, const Expr& expr,
                                                           size_t full_name_count) const {
  const NameResolution resolution = resolution_of(expr.kind());
  ChainNames::Resolved& resolved = chain.resolved[static_cast<size_t>(resolution)];
  if (!resolved.built) {
    const bool in_scope = resolution != NameResolution::kAsWritten;
    const bool as_written = resolution != NameResolution::kInScope;
    resolved.ends.reserve(chain.full_names.size() + 1);
    resolved.ends.push_back(0);
    for (std::string_view full_name : chain.full_names) {
      if (in_scope) append_resolved_fully_qualified_names(qualify(full_name), resolved.names);
      if (as_written) append_resolved_fully_qualified_names(full_name, resolved.names);
      // If three full names give two names each, ends is 0, 2, 4, 6, and a link owning the first
      // two full names gets the first four resolved names.
      resolved.ends.push_back(resolved.names.size());
    }
    resolved.names.hash_all(seeded_hash_bytes);
    resolved.built = true;
  }
  return NameListSlice(resolved.names, 0, resolved.ends[full_name_count]);
}

void FullyQualifiedNameProvider::release_chain(const Expr& top) const {
  // Does nothing unless `top` started the newest chain. Popping destroys the chain's lists, so
  // views into them must no longer be in use.
  if (!chains_.empty() && chains_.back()->top == &top) chains_.pop_back();
}

void FullyQualifiedNameProvider::append_stmt_fully_qualified_names(const Stmt& stmt, NameList& out) const {
  StmtKind kind = stmt.kind();
  // Only an ImportFrom needs the package; other statements spare its computation.
  std::string package = kind == StmtKind::ImportFrom ? get_parent_package() : std::string();
  // Import names are neither qualified nor resolved.
  if (kind == StmtKind::Import || kind == StmtKind::ImportFrom) {
    append_full_names_for_stmt(stmt, package, out);
    return;
  }
  NameList& full_names = full_names_buffer_;
  full_names.clear();
  append_full_names_for_stmt(stmt, package, full_names);
  // These kinds introduce names in the current scope, so a method f of class A in module m is
  // looked up as A.f and becomes m.A.f; names of other kinds are resolved as written.
  bool qualified = kind == StmtKind::FunctionDef || kind == StmtKind::ClassDef || kind == StmtKind::Assign ||
                   kind == StmtKind::AugAssign || kind == StmtKind::AnnAssign;
  for (std::string_view full_name : full_names) {
    append_resolved_fully_qualified_names(qualified ? qualify(full_name) : full_name, out);
  }
}

}  // namespace vorn::ast
