#include "common/ast/full_name/get_full_name_for_stmt.h"

#include "common/ast/full_name/get_full_name_for_expr.h"
#include "common/ast/get_import_from_absolute_module_spec.h"

namespace vorn::ast {

namespace {

std::vector<std::string> import_from_full_names(const StmtImportFrom& import_from, std::string_view current_package) {
  std::vector<std::string> names;
  auto specs = get_import_from_absolute_module_spec(import_from, current_package, true);
  if (!specs) return names;
  names.reserve(specs.value().size() * import_from.names.size());
  for (const std::string& spec : specs.value()) {
    for (const Alias& alias : import_from.names) {
      std::string name;
      name.reserve(spec.size() + 1 + alias.name.size());
      name.append(spec).append(1, '.').append(alias.name);
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> get_full_name_for_stmt(const Stmt& stmt, std::string_view current_package) {
  std::vector<std::string> names;
  switch (stmt.kind()) {
    case StmtKind::FunctionDef:
      names.push_back(stmt.as<StmtFunctionDef>()->name);
      break;
    case StmtKind::ClassDef:
      names.push_back(stmt.as<StmtClassDef>()->name);
      break;
    case StmtKind::Assign:
      for (const Expr& target : stmt.as<StmtAssign>()->targets) append_full_names_for_expr(target, names);
      break;
    case StmtKind::AugAssign:
      append_full_names_for_expr(*stmt.as<StmtAugAssign>()->target, names);
      break;
    case StmtKind::AnnAssign:
      append_full_names_for_expr(*stmt.as<StmtAnnAssign>()->target, names);
      break;
    case StmtKind::TypeAlias:
      append_full_names_for_expr(*stmt.as<StmtTypeAlias>()->name, names);
      break;
    case StmtKind::Expr:
      append_full_names_for_expr(*stmt.as<StmtExpr>()->value, names);
      break;
    case StmtKind::Import: {
      const auto& aliases = stmt.as<StmtImport>()->names;
      names.reserve(aliases.size());
      for (const Alias& alias : aliases) names.push_back(alias.name);
      break;
    }
    case StmtKind::ImportFrom:
      return import_from_full_names(*stmt.as<StmtImportFrom>(), current_package);
    case StmtKind::Global:
      names = stmt.as<StmtGlobal>()->names;
      break;
    case StmtKind::Nonlocal:
      names = stmt.as<StmtNonlocal>()->names;
      break;
    case StmtKind::Return:
    case StmtKind::Delete:
    case StmtKind::For:
    case StmtKind::While:
    case StmtKind::If:
    case StmtKind::With:
    case StmtKind::Match:
    case StmtKind::Raise:
    case StmtKind::Try:
    case StmtKind::Assert:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
      break;
  }
  return names;
}

}  // namespace vorn::ast
