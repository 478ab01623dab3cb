/*
 * Decides whether running a module-level statement does more than bind names, and carries that
 * answer from a module to its importers. Statements are judged by kind: `if` and `try` bodies are
 * searched recursively, and callees are matched against the package by their candidate qualified
 * names. Separate walks collect the modules a statement imports and the names a module is sure to
 * bind. ImportEffectsGraph is fed such results through `record` and keeps its yes answers in a set
 * that only grows. Modules may therefore be recorded in any order, and import cycles end.
 */
#include "treeshake/references_counter/import_effects.h"

#include <algorithm>

#include "common/ast/children/walk_children.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "treeshake/references_holder/references_holder.h"
#include "treeshake/references_counter/is_main_guard.h"
#include "treeshake/references_counter/safe_decorator.h"

namespace vorn::treeshake {

namespace {

constexpr std::string_view kBuiltinPrefix = "__builtin__.";

// Matches whole components: for the package "a", both "a" and "a.b" are in it but "ab" is not, as
// a dot must follow. The sizes are compared first, so the index is read only when the name is
// longer than the package.
bool is_in_package(std::string_view name, std::string_view package) {
  return name.starts_with(package) && (name.size() == package.size() || name[package.size()] == '.');
}

// Finds a call into the package anywhere in an expression but in the bodies of lambdas,
// which do not run where they are written.
class PackageCallFinder final : public ast::ChildrenVisitor {
 public:
  // Keeps a reference and a view, so the provider and the package's text must outlive the finder.
  PackageCallFinder(const ast::FullyQualifiedNameProvider& provider, std::string_view package)
      : provider_(provider), package_(package) {}

  bool found() const { return found_; }

  void visit_stmt(const ast::Stmt&) override {}
  void visit_expr(const ast::Expr& expr) override {
    if (found_ || expr.is<ast::ExprLambda>()) return;
    // A call that does not match still has its callee and arguments walked: in `print(setup())`
    // the builtin is passed over and the inner call is found.
    if (const auto* call = expr.as<ast::ExprCall>()) found_ = is_package_callee(*call->func);
    if (!found_) ast::walk_expr_children(expr, *this);
  }

  // Judges a callee by its candidate names alone, without entering it, so a decorator written
  // without parentheses can be tested too. With no candidates the answer is no.
  bool is_package_callee(const ast::Expr& callee) {
    names_.clear();
    provider_.append_expr_fully_qualified_names(callee, names_);
    bool in_package = false;
    for (std::string_view name : names_) {
      // One builtin candidate settles the answer, even after a package candidate was seen, so a
      // match must not return before all the names are read.
      if (name.starts_with(kBuiltinPrefix)) return false;
      in_package = in_package || is_in_package(name, package_);
    }
    return in_package;
  }

 private:
  const ast::FullyQualifiedNameProvider& provider_;
  std::string_view package_;
  // Scratch space, cleared for each callee, so that a walk over many calls can reuse one list.
  ast::NameList names_;
  bool found_ = false;
};

// The bodies of an `if` (its clauses') or a `try` (handlers and `else` and `finally`
// included), of which what runs on import is some: any of them may. Other statements
// have none here. Stops at the first body for which `visit` returns true.
template <class Visit>
bool any_body_run_on_import(const ast::Stmt& stmt, Visit visit) {
  if (const auto* if_stmt = stmt.as<ast::StmtIf>()) {
    if (visit(if_stmt->body)) return true;
    return std::any_of(if_stmt->elif_else_clauses.begin(), if_stmt->elif_else_clauses.end(),
                       [&](const ast::ElifElseClause& clause) { return visit(clause.body); });
  }
  if (const auto* try_stmt = stmt.as<ast::StmtTry>()) {
    if (visit(try_stmt->body) || visit(try_stmt->orelse) || visit(try_stmt->finalbody)) return true;
    return std::any_of(try_stmt->handlers.begin(), try_stmt->handlers.end(),
                       [&](const ast::ExceptHandler& handler) { return visit(handler.body); });
  }
  return false;
}

// An expression statement made of one of these, such as a docstring or `...`, does nothing when
// run. has_effects takes every other expression statement as an effect, even a bare name.
bool is_plain_constant(const ast::Expr& expr) {
  return expr.is<ast::ExprStringLiteral>() || expr.is<ast::ExprNumberLiteral>() ||
         expr.is<ast::ExprEllipsisLiteral>() || expr.is<ast::ExprNoneLiteral>() ||
         expr.is<ast::ExprBooleanLiteral>() || expr.is<ast::ExprBytesLiteral>();
}

// Holds only references and a view, so it must not outlive the arguments it was built from.
// has_effects and any_has_effects call each other to go down through nested `if` and `try`.
struct EffectsFinder {
  const ast::FullyQualifiedNameProvider& provider;
  std::string_view package;
  const TextSet& safe_decorators;
  const RegisteringClasses& registering_classes;

  bool calls_into_package(const ast::Expr& expr) const {
    // The qualification is needed: inside the struct the plain name finds this member, which hides
    // the free function.
    return treeshake::calls_into_package(expr, provider, package);
  }

  // Decorating calls the decorator even where no call is written, so `@register` is tested as a
  // callee. For `@register("x")` the callee is taken out of the call first, which lets both forms
  // match the same names.
  bool is_registering(const ast::NodeList<ast::Decorator>& decorators) const {
    PackageCallFinder finder(provider, package);
    ast::NameList names;
    for (const ast::Decorator& decorator : decorators) {
      const ast::Expr* callee = decorator.expression.get();
      if (const auto* call = callee->as<ast::ExprCall>()) callee = call->func.get();
      names.clear();
      provider.append_expr_fully_qualified_names(*callee, names);
      // A safe decorator skips both tests, its arguments included. For the others the second test
      // also finds package calls within the expression, as in `@other(setup())`.
      if (!is_safe_decorator(names, safe_decorators) && (finder.is_package_callee(*callee) || calls_into_package(*decorator.expression))) return true;
    }
    return false;
  }

  bool any_has_effects(const ast::NodeList<ast::Stmt>& body) const {
    return std::any_of(body.begin(), body.end(), [&](const ast::Stmt& stmt) { return has_effects(stmt); });
  }

  bool has_effects(const ast::Stmt& stmt) const {
    switch (stmt.kind()) {
      case ast::StmtKind::Expr:
        return !is_plain_constant(*stmt.as<ast::StmtExpr>()->value);
      case ast::StmtKind::Assign:
      case ast::StmtKind::AugAssign:
      case ast::StmtKind::AnnAssign: {
        // The value may be null, which leaves only the target to judge.
        const ast::Expr* value = get_assigned_value(stmt);
        return stores_into_an_object(stmt) || (value != nullptr && calls_into_package(*value));
      }
      case ast::StmtKind::FunctionDef:
        // The body does not run when the function is defined, so it is not searched.
        return is_registering(stmt.as<ast::StmtFunctionDef>()->decorators);
      case ast::StmtKind::ClassDef: {
        const auto& class_def = *stmt.as<ast::StmtClassDef>();
        return is_registering(class_def.decorators) ||
               registering_classes.is_created_by_package_code(class_def, provider);
      }
      case ast::StmtKind::If:
        // Must come before the general search, which would count the guarded body as one that may
        // run on import.
        if (is_main_guard(*stmt.as<ast::StmtIf>())) return false;
        return any_body_run_on_import(stmt, [&](const ast::NodeList<ast::Stmt>& body) { return any_has_effects(body); });
      case ast::StmtKind::Try:
        return any_body_run_on_import(stmt, [&](const ast::NodeList<ast::Stmt>& body) { return any_has_effects(body); });
      // Taken to have effects without a look inside: a wrong yes only keeps an import, while a
      // wrong no would lose an effect.
      case ast::StmtKind::For:
      case ast::StmtKind::While:
      case ast::StmtKind::With:
      case ast::StmtKind::Match:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

bool calls_into_package(const ast::Expr& expr, const ast::FullyQualifiedNameProvider& provider,
                        std::string_view package) {
  PackageCallFinder finder(provider, package);
  // Starts at the expression itself, so one that is a lambda as a whole gives false.
  finder.visit_expr(expr);
  return finder.found();
}

bool has_effects_when_run(const ast::Stmt& stmt, const ast::FullyQualifiedNameProvider& provider,
                          std::string_view package, const TextSet& safe_decorators,
                          const RegisteringClasses& registering_classes) {
  return EffectsFinder{provider, package, safe_decorators, registering_classes}.has_effects(stmt);
}

// Appends without removing duplicates. `from pkg import b, c` gives pkg, pkg.b and pkg.c, since
// the statement does not tell whether b is a submodule or a plain name.
void append_imported_modules(const ast::Stmt& stmt, const std::string& current_package,
                             std::vector<std::string>& out) {
  if (const auto* import = stmt.as<ast::StmtImport>()) {
    for (const ast::Alias& alias : import->names) out.push_back(alias.name);
    return;
  }
  if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
    auto modules = ast::get_import_from_absolute_module_spec(*import_from, current_package, false);
    // A relative import that cannot be resolved adds nothing.
    if (!modules) return;
    for (const std::string& module : modules.value()) {
      out.push_back(module);
      for (const ast::Alias& alias : import_from->names) {
        if (alias.name != "*") out.push_back(module + "." + alias.name);
      }
    }
    return;
  }
  any_body_run_on_import(stmt, [&](const ast::NodeList<ast::Stmt>& body) {
    for (const ast::Stmt& nested : body) append_imported_modules(nested, current_package, out);
    // Returning false keeps the search going, so that the imports of every branch are collected
    // and not just those of the first.
    return false;
  });
}

namespace {

// Targets such as `a.b` or `x, y` add nothing. Leaving a name out is the careful side, as
// binds_surely then answers no for it.
void add_bound_target(const ast::Expr& target, TextSet& names) {
  if (const auto* name = target.as<ast::ExprName>()) names.insert(name->id);
}

}  // namespace

TextSet find_surely_bound_names(const ast::NodeList<ast::Stmt>& statements) {
  TextSet names;
  for (const ast::Stmt& stmt : statements) {
    if (const auto* function = stmt.as<ast::StmtFunctionDef>()) {
      names.insert(function->name);
    } else if (const auto* class_def = stmt.as<ast::StmtClassDef>()) {
      names.insert(class_def->name);
    } else if (const auto* assign = stmt.as<ast::StmtAssign>()) {
      for (const ast::Expr& target : assign->targets) add_bound_target(target, names);
    } else if (const auto* annotated = stmt.as<ast::StmtAnnAssign>()) {
      // A bare annotation such as `x: int` binds no value, so it does not count.
      if (annotated->value) add_bound_target(*annotated->target, names);
    } else if (const auto* import = stmt.as<ast::StmtImport>()) {
      for (const ast::Alias& alias : import->names) {
        // `import a.b` binds a, and `import a.b as c` binds c. Without a dot, find gives npos and
        // substr keeps the whole name.
        names.insert(alias.asname ? *alias.asname : alias.name.substr(0, alias.name.find('.')));
      }
    } else if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      for (const ast::Alias& alias : import_from->names) {
        if (alias.name != "*") names.insert(alias.asname ? *alias.asname : alias.name);
      }
    }
  }
  // A name deleted anywhere at top level may be missing when another module imports it.
  for (const ast::Stmt& stmt : statements) {
    // Runs after all bindings are gathered, so the order of statements does not matter: `x` is
    // dropped even where `x = 1` follows `del x`.
    if (const auto* del = stmt.as<ast::StmtDelete>()) {
      for (const ast::Expr& target : del->targets) {
        if (const auto* name = target.as<ast::ExprName>()) names.erase(name->id);
      }
    }
  }
  return names;
}

std::string import_for_effects_key(std::string_view importer, std::string_view module) {
  return std::string(importer).append(">").append(module);
}

// A module that was never recorded gives false, whatever the names. For a recorded one an empty
// list gives true.
bool ImportEffectsGraph::binds_surely(std::string_view module, const std::vector<std::string>& names) const {
  auto found = surely_bound_.find(module);
  if (found == surely_bound_.end()) return false;
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) { return found->second.contains(name); });
}

void ImportEffectsGraph::record(const std::string& module, bool has_own_effects,
                                const std::vector<std::string>& imported,
                                std::vector<std::string>& newly_with_effects, TextSet surely_bound) {
  // A module's imports are the same on every visit: they are taken once.
  auto [recorded, first_record] = recorded_.insert(module);
  if (first_record) {
    // Stored on the first record only; the set passed with a later record is ignored.
    surely_bound_.emplace(module, std::move(surely_bound));
    // Views the copy held in recorded_, not the parameter, because importers_ keeps the view after
    // this call returns.
    const std::string_view importer = *recorded;
    bool imports_effects = false;
    for (const std::string& target : imported) {
      auto importers = importers_.find(target);
      if (importers == importers_.end()) importers = importers_.emplace(target, std::vector<std::string_view>()).first;
      importers->second.push_back(importer);
      // Catches targets marked before this record. Those marked later reach this module through
      // importers_: if a imports b and a is recorded first, marking b then marks a as well.
      imports_effects = imports_effects || has_effects(target);
    }
    if (imports_effects) mark(module, newly_with_effects);
  }
  // Checked on every record, so a later visit can still turn the answer to yes. If the module was
  // marked just above, this call appends nothing.
  if (has_own_effects) mark(module, newly_with_effects);
}

// Walks the importers with a work list instead of recursion, so long import chains do not deepen
// the stack.
void ImportEffectsGraph::mark(std::string_view module, std::vector<std::string>& newly_with_effects) {
  // The modules marked are recorded ones, or the module being recorded: views of
  // recorded_ or of the caller's text, valid throughout.
  std::vector<std::string_view> pending{module};
  while (!pending.empty()) {
    const std::string_view next = pending.back();
    pending.pop_back();
    // The insertion ends cycles and repeats: a module pushed twice before its turn is reported
    // once.
    if (!with_effects_.emplace(next).second) continue;
    newly_with_effects.emplace_back(next);
    auto importers = importers_.find(next);
    if (importers == importers_.end()) continue;
    for (std::string_view importer : importers->second) {
      if (!has_effects(importer)) pending.push_back(importer);
    }
  }
}

}  // namespace vorn::treeshake
