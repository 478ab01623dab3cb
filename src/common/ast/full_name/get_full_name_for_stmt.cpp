/*
 * Turns one statement into dotted names by switching on its kind: targets and expressions go
 * through append_full_names_for_expr, from-imports are first resolved to absolute specs, and the
 * other naming kinds push their identifiers directly. Names are only ever appended, so one list
 * can gather several statements; the vector form runs the same switch on a fresh list.
 */
#include "common/ast/full_name/get_full_name_for_stmt.h"

#include "common/ast/full_name/get_full_name_for_expr.h"
#include "common/ast/get_import_from_absolute_module_spec.h"

namespace vorn::ast {

namespace {

void append_import_from_full_names(const StmtImportFrom& import_from, std::string_view current_package,
                                   NameList& out) {
  // Passing true makes each imported name a spec too, so in package p `from . import a, b` gives
  // specs p, p.a, p.b and then six names, from p.a and p.b to p.b.b.
  auto specs = get_import_from_absolute_module_spec(import_from, current_package, true);
  if (!specs) return;
  for (const std::string& spec : specs.value()) {
    // A star is no spec of its own but is still joined here: `from . import *` in p gives "p.*".
    for (const Alias& alias : import_from.names) out.push_back(spec, ".", alias.name);
  }
}

}  // namespace

void append_full_names_for_stmt(const Stmt& stmt, std::string_view current_package, NameList& names) {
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
      // The value is not consulted, so a bare `x: int` still gives x.
      append_full_names_for_expr(*stmt.as<StmtAnnAssign>()->target, names);
      break;
    case StmtKind::TypeAlias:
      append_full_names_for_expr(*stmt.as<StmtTypeAlias>()->name, names);
      break;
    case StmtKind::Expr:
      append_full_names_for_expr(*stmt.as<StmtExpr>()->value, names);
      break;
    case StmtKind::Import:
      for (const Alias& alias : stmt.as<StmtImport>()->names) names.push_back(alias.name);
      break;
    case StmtKind::ImportFrom:
      append_import_from_full_names(*stmt.as<StmtImportFrom>(), current_package, names);
      break;
    case StmtKind::Global:
      for (const std::string& name : stmt.as<StmtGlobal>()->names) names.push_back(name);
      break;
    case StmtKind::Nonlocal:
      for (const std::string& name : stmt.as<StmtNonlocal>()->names) names.push_back(name);
      break;
    // Nested bodies are not visited, and the targets of `for` and `with` add nothing.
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
}

std::vector<std::string> get_full_name_for_stmt(const Stmt& stmt, std::string_view current_package) {
  NameList names;
  append_full_names_for_stmt(stmt, current_package, names);
  return names.to_vector();
}

}  // namespace vorn::ast
