/*
 * Gathers into one flat set, without regard to scope, the names bound anywhere in the walked code.
 * Each visitor records what its node binds and then walks the children, so nested functions and
 * classes are reached as well. A name in the set may therefore be only a local somewhere: absence
 * tells more than presence.
 */
#include "treeshake/references_counter/names_bound_in_module.h"

#include <algorithm>

namespace vorn::treeshake {

namespace {

const std::string& bound_name(const ast::Alias& alias) { return alias.asname ? *alias.asname : alias.name; }

}  // namespace

void NamesBoundInModule::visit_stmt(const ast::Stmt& stmt) {
  if (const auto* import = stmt.as<ast::StmtImport>()) {
    for (const ast::Alias& alias : import->names) {
      // Skips this alias alone; the others of the same statement still count.
      if (is_known(alias)) continue;
      names.insert(alias.asname ? *alias.asname : alias.name.substr(0, alias.name.find('.')));
    }
  } else if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
    for (const ast::Alias& alias : import_from->names) {
      // Set before the check for known aliases, so even a known star import raises the flag.
      if (alias.name == "*") binds_any_name = true;
      if (!is_known(alias)) names.insert(bound_name(alias));
    }
  } else if (const auto* function = stmt.as<ast::StmtFunctionDef>()) {
    names.insert(function->name);
    add_parameters(*function->parameters);
  } else if (const auto* class_def = stmt.as<ast::StmtClassDef>()) {
    names.insert(class_def->name);
  } else if (const auto* global = stmt.as<ast::StmtGlobal>()) {
    // The declaration alone is enough, whether or not an assignment follows.
    names.insert(global->names.begin(), global->names.end());
  } else if (const auto* nonlocal = stmt.as<ast::StmtNonlocal>()) {
    names.insert(nonlocal->names.begin(), nonlocal->names.end());
  } else if (const auto* try_stmt = stmt.as<ast::StmtTry>()) {
    for (const ast::ExceptHandler& handler : try_stmt->handlers) {
      if (handler.name) names.insert(*handler.name);
    }
  }
  walk_children(stmt);
}

void NamesBoundInModule::visit_expr(const ast::Expr& expr) {
  if (const auto* name = expr.as<ast::ExprName>()) {
    if (name->ctx != ast::ExprContext::Load) names.insert(name->id);
  } else if (const auto* attribute = expr.as<ast::ExprAttribute>()) {
    // `typing.TYPE_CHECKING = True` makes the module's attribute another value.
    const auto* value = attribute->value->as<ast::ExprName>();
    // `sys.platform = x` records `sys`. `a.b.c = x` records nothing, as the stored attribute's
    // value is `a.b`, not a plain name.
    if (attribute->ctx != ast::ExprContext::Load && value) names.insert(value->id);
  } else if (const auto* lambda = expr.as<ast::ExprLambda>()) {
    if (lambda->parameters) add_parameters(*lambda->parameters);
  }
  walk_children(expr);
}

void NamesBoundInModule::visit_pattern(const ast::Pattern& pattern) {
  if (const auto* as = pattern.as<ast::PatternMatchAs>()) {
    // Captures are strings on the pattern nodes, so visit_expr does not see them; nested patterns
    // come through walk_children.
    if (as->name) names.insert(*as->name);
  } else if (const auto* star = pattern.as<ast::PatternMatchStar>()) {
    if (star->name) names.insert(*star->name);
  } else if (const auto* mapping = pattern.as<ast::PatternMatchMapping>()) {
    if (mapping->rest) names.insert(*mapping->rest);
  }
  walk_children(pattern);
}

bool NamesBoundInModule::is_known(const ast::Alias& alias) const {
  // Compares addresses, not text: of two `import sys` statements, knowing one alias leaves the
  // other counted. The known aliases must therefore point into the very tree being walked.
  return std::find(known_aliases_.begin(), known_aliases_.end(), &alias) != known_aliases_.end();
}

void NamesBoundInModule::add_parameters(const ast::Parameters& parameters) {
  // For `def f(a, /, b, *args, c, **kw)` the loop adds a, b and c; `args` and `kw` are single
  // optional nodes, added below when present.
  for (const auto* list : {&parameters.posonlyargs, &parameters.args, &parameters.kwonlyargs}) {
    for (const ast::ParameterWithDefault& parameter : *list) names.insert(parameter.parameter.name);
  }
  if (parameters.vararg) names.insert(parameters.vararg->name);
  if (parameters.kwarg) names.insert(parameters.kwarg->name);
}

}  // namespace vorn::treeshake
