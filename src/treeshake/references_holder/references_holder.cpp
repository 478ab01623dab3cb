/*
 * Sorts statements by the shape of their assignment targets and decides whether one is referenced
 * from the counts of its names. The public functions work on the syntax tree alone, with two
 * recursive helpers that look inside nested targets. Only has_references_for_stmt needs the
 * holder: it gets the names through the provider, then asks count_of for each until one is above
 * zero.
 */
#include "treeshake/references_holder/references_holder.h"

#include <algorithm>

#include "common/ast/get_import_from_absolute_module_spec.h"

namespace vorn::treeshake {

namespace {

// Searches tuples at any depth: a, (b, *c) gives true through the inner starred element, while a,
// (b, c) gives false. A list gives true without a look at its elements.
bool binds_unnamed_names(const ast::Expr& target) {
  if (target.is<ast::ExprList>() || target.is<ast::ExprStarred>()) return true;
  const auto* tuple = target.as<ast::ExprTuple>();
  if (tuple == nullptr) return false;
  for (const ast::Expr& element : tuple->elts) {
    if (binds_unnamed_names(element)) return true;
  }
  return false;
}

// Unwraps starred targets, tuples and lists until it meets an attribute or subscript: (a, *b.c)
// gives true through b.c. A plain name or an empty tuple gives false.
bool is_store_into_an_object(const ast::Expr& target) {
  if (target.is<ast::ExprAttribute>() || target.is<ast::ExprSubscript>()) return true;
  if (const auto* starred = target.as<ast::ExprStarred>()) return is_store_into_an_object(*starred->value);
  const ast::NodeList<ast::Expr>* elements = nullptr;
  if (const auto* tuple = target.as<ast::ExprTuple>()) elements = &tuple->elts;
  if (const auto* list = target.as<ast::ExprList>()) elements = &list->elts;
  return elements != nullptr && std::any_of(elements->begin(), elements->end(), is_store_into_an_object);
}

}  // namespace

bool stores_into_an_object(const ast::Stmt& stmt) {
  if (const auto* assign = stmt.as<ast::StmtAssign>()) {
    return std::any_of(assign->targets.begin(), assign->targets.end(), is_store_into_an_object);
  }
  if (const auto* aug_assign = stmt.as<ast::StmtAugAssign>()) return is_store_into_an_object(*aug_assign->target);
  if (const auto* ann_assign = stmt.as<ast::StmtAnnAssign>()) {
    // A bare annotation such as a.b: int stores nothing, so the value is tested before the target.
    return ann_assign->value && is_store_into_an_object(*ann_assign->target);
  }
  return false;
}

const ast::Expr* get_assigned_value(const ast::Stmt& stmt) {
  if (const auto* assign = stmt.as<ast::StmtAssign>()) return assign->value.get();
  if (const auto* aug_assign = stmt.as<ast::StmtAugAssign>()) return aug_assign->value.get();
  if (const auto* ann_assign = stmt.as<ast::StmtAnnAssign>()) return ann_assign->value ? ann_assign->value.get() : nullptr;
  return nullptr;
}

bool is_judged_by_names(const ast::Stmt& stmt) {
  switch (stmt.kind()) {
    case ast::StmtKind::Assign:
      // In a chained assignment such as a = [b, c] = v, one such target is enough to refuse the
      // whole statement.
      for (const ast::Expr& target : stmt.as<ast::StmtAssign>()->targets) {
        if (binds_unnamed_names(target)) return false;
      }
      return true;
    case ast::StmtKind::FunctionDef:
    case ast::StmtKind::ClassDef:
    case ast::StmtKind::AugAssign:
    case ast::StmtKind::AnnAssign:
    case ast::StmtKind::Import:
    case ast::StmtKind::ImportFrom:
      return true;
    default:
      return false;
  }
}

bool is_star_import(const ast::Stmt& stmt) {
  const auto* import_from = stmt.as<ast::StmtImportFrom>();
  return import_from && import_from->names.size() == 1 && import_from->names.front().name == "*";
}

std::vector<std::string> get_names_for_references(const ast::Stmt& stmt,
                                                  const ast::FullyQualifiedNameProvider& provider) {
  if (!is_star_import(stmt)) return provider.get_stmt_fully_qualified_name(stmt);
  auto specs = ast::get_import_from_absolute_module_spec(*stmt.as<ast::StmtImportFrom>(),
                                                         provider.get_parent_package(), true);
  // An empty list makes has_references_for_stmt answer false, so an unresolved star import counts
  // as unreferenced.
  if (!specs) return {};
  return std::move(specs).value();
}

bool ReferencesHolder::has_references_for_stmt(const ast::Stmt& stmt) const {
  for (const std::string& name : get_names_for_references(stmt, provider())) {
    if (count_of(name) != 0) return true;
  }
  return false;
}

}  // namespace vorn::treeshake
