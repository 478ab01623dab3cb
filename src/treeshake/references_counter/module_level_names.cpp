/*
 * Collects the names that a module's statements bind in the module's own namespace. One visitor
 * descends through compound statements and expressions, recording imports, stored names and
 * captures; at a function or class it records the name and hands the body to a second visitor,
 * which picks up only `global` declarations. Both insert into the same set, which is moved out to
 * the caller once the walk ends. The walk is purely syntactic, so a binding in a branch that does
 * not run is recorded too.
 */
#include "treeshake/references_counter/module_level_names.h"

#include "common/ast/visitor/syntax_visitor.h"

namespace vorn::treeshake {

namespace {

// The names declared `global` anywhere in a definition's body.
class GlobalNames final : public ast::SyntaxVisitor {
 public:
  explicit GlobalNames(TextSet& names) : names_(names) {}
  void visit_stmt(const ast::Stmt& stmt) override {
    if (const auto* global = stmt.as<ast::StmtGlobal>()) names_.insert(global->names.begin(), global->names.end());
    walk_children(stmt);
  }
  // `global` is a statement, so no expression can hold one and expressions are not descended into.
  void visit_expr(const ast::Expr&) override {}

 private:
  TextSet& names_;
};

class ModuleLevelBindings final : public ast::SyntaxVisitor {
 public:
  ModuleLevelNames found;

  void visit_stmt(const ast::Stmt& stmt) override {
    if (const auto* import = stmt.as<ast::StmtImport>()) {
      for (const ast::Alias& alias : import->names) {
        // `import a.b` binds only `a`: the dot is at 1, so the first character is kept. Without a
        // dot, find gives npos and the whole name stays; `import a.b as c` binds `c`.
        found.names.insert(alias.asname ? *alias.asname : alias.name.substr(0, alias.name.find('.')));
      }
      return;
    }
    if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      for (const ast::Alias& alias : import_from->names) {
        if (alias.name == "*") found.binds_any_name = true;
        found.names.insert(alias.asname ? *alias.asname : alias.name);
      }
      return;
    }
    // A definition binds its name; its body binds the module's names it declares global.
    if (const auto* function = stmt.as<ast::StmtFunctionDef>()) {
      found.names.insert(function->name);
      GlobalNames globals(found.names);
      globals.walk_body(function->body);
      return;
    }
    if (const auto* class_def = stmt.as<ast::StmtClassDef>()) {
      found.names.insert(class_def->name);
      GlobalNames globals(found.names);
      // Assignments in a class body make class attributes, so only its `global` names reach the
      // module.
      globals.walk_body(class_def->body);
      return;
    }
    if (const auto* try_stmt = stmt.as<ast::StmtTry>()) {
      for (const ast::ExceptHandler& handler : try_stmt->handlers) {
        // The handler's name is a plain string, not a name expression, so visit_expr would not
        // meet it. There is no return here: the bodies still need walking.
        if (handler.name) found.names.insert(*handler.name);
      }
    }
    walk_children(stmt);
  }

  void visit_expr(const ast::Expr& expr) override {
    if (const auto* name = expr.as<ast::ExprName>()) {
      // In `d[k] = 1` the name `d` is itself only loaded, so it is not recorded as bound.
      if (name->ctx != ast::ExprContext::Load) found.names.insert(name->id);
      return;
    }
    // Their own scopes: what they bind is not the module's (a walrus in a
    // comprehension is, and is left out: a name missing here only counts).
    if (expr.is<ast::ExprLambda>() || expr.is<ast::ExprListComp>() || expr.is<ast::ExprSetComp>() ||
        expr.is<ast::ExprDictComp>() || expr.is<ast::ExprGeneratorExp>()) {
      return;
    }
    walk_children(expr);
  }

  void visit_pattern(const ast::Pattern& pattern) override {
    if (const auto* as = pattern.as<ast::PatternMatchAs>()) {
      if (as->name) found.names.insert(*as->name);
    } else if (const auto* star = pattern.as<ast::PatternMatchStar>()) {
      if (star->name) found.names.insert(*star->name);
    } else if (const auto* mapping = pattern.as<ast::PatternMatchMapping>()) {
      if (mapping->rest) found.names.insert(*mapping->rest);
    }
    walk_children(pattern);
  }
};

}  // namespace

ModuleLevelNames find_module_level_names(const ast::NodeList<ast::Stmt>& statements) {
  ModuleLevelBindings bindings;
  bindings.walk_body(statements);
  return std::move(bindings.found);
}

}  // namespace vorn::treeshake
