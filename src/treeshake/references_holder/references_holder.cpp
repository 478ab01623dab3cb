#include "treeshake/references_holder/references_holder.h"

#include "common/ast/get_import_from_absolute_module_spec.h"

namespace vorn::treeshake {

bool is_star_import(const ast::Stmt& stmt) {
  const auto* import_from = stmt.as<ast::StmtImportFrom>();
  return import_from && import_from->names.size() == 1 && import_from->names.front().name == "*";
}

std::vector<std::string> get_names_for_references(const ast::Stmt& stmt,
                                                  const ast::FullyQualifiedNameProvider& provider) {
  if (!is_star_import(stmt)) return provider.get_stmt_fully_qualified_name(stmt);
  auto specs = ast::get_import_from_absolute_module_spec(*stmt.as<ast::StmtImportFrom>(),
                                                         provider.get_parent_package(), true);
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
