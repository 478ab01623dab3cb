/*
 * Grows a set of fully qualified class names. A class definition is first put to
 * is_created_by_package_code, whose answer goes into learn; imports and plain assignments go to
 * learn_aliases, and new names enter through add. The set never shrinks, so a yes is final, while
 * a no is recorded as a read and each new name as a change, which lets a visit that got a no be
 * found and made again.
 */
#include "treeshake/references_counter/registering_classes.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "common/ast/get_import_from_absolute_module_spec.h"
#include "treeshake/references_counter/class_creation_hooks.h"

namespace vorn::treeshake {

namespace {

// Whether the class body binds the name other than by a definition (`__init_subclass__
// = classmethod(register)`), which may do anything.
bool assigns_name(const ast::StmtClassDef& class_def, std::string_view hook) {
  return std::any_of(class_def.body.begin(), class_def.body.end(), [&](const ast::Stmt& stmt) {
    const auto* assign = stmt.as<ast::StmtAssign>();
    if (assign == nullptr) return false;
    return std::any_of(assign->targets.begin(), assign->targets.end(), [&](const ast::Expr& target) {
      const auto* name = target.as<ast::ExprName>();
      return name != nullptr && name->id == hook;
    });
  });
}

// Whether one of the hooks, defined in the class body, stores the class it creates
// anywhere outside it (see class_creation_hooks.h).
bool has_registering_hook(const ast::StmtClassDef& class_def, std::initializer_list<std::string_view> hooks) {
  for (std::string_view hook : hooks) {
    if (assigns_name(class_def, hook)) return true;
  }
  return std::any_of(class_def.body.begin(), class_def.body.end(), [&](const ast::Stmt& stmt) {
    const auto* function = stmt.as<ast::StmtFunctionDef>();
    if (function == nullptr) return false;
    for (std::string_view hook : hooks) {
      // Where the body defines a hook twice, one definition that stores the class is enough, since
      // the search goes on past one that does not.
      if (function->name == hook) return !sets_only_attributes_of_the_class(*function);
    }
    return false;
  });
}

bool defines_registering_init_subclass(const ast::StmtClassDef& class_def) {
  return has_registering_hook(class_def, {"__init_subclass__"});
}

bool is_metaclass(const ast::StmtClassDef& class_def, const ast::FullyQualifiedNameProvider& provider) {
  if (!class_def.arguments) return false;
  ast::NameList names;
  // Only `type` named directly as a base counts. A class derived from a registering metaclass is
  // caught in learn by is_created_by_package_code instead.
  for (const ast::Expr& base : class_def.arguments->args) {
    names.clear();
    provider.append_expr_fully_qualified_names(base, names);
    for (std::string_view name : names) {
      if (name == "__builtin__.type") return true;
    }
  }
  return false;
}

// A metaclass runs its __prepare__, __new__ and __init__ when a class is created with it.
bool is_registering_metaclass(const ast::StmtClassDef& class_def, const ast::FullyQualifiedNameProvider& provider) {
  if (!is_metaclass(class_def, provider)) return false;
  // Python calls __prepare__ before the class exists, so it cannot be a hook that only sets
  // attributes of the class: having one is enough, and its body is not looked at.
  if (assigns_name(class_def, "__prepare__")) return true;
  for (const ast::Stmt& stmt : class_def.body) {
    const auto* function = stmt.as<ast::StmtFunctionDef>();
    if (function != nullptr && function->name == "__prepare__") return true;
  }
  return has_registering_hook(class_def, {"__new__", "__init__"});
}

}  // namespace

// Each name that misses is recorded before the next is tried, so learning any of them later shows
// up as a change. The scratch list is overwritten by each call.
bool RegisteringClasses::is_any_registering(const ast::Expr& expr,
                                            const ast::FullyQualifiedNameProvider& provider) const {
  expr_names_.clear();
  provider.append_expr_fully_qualified_names(expr, expr_names_);
  for (std::string_view name : expr_names_) {
    if (names_.contains(name)) return true;
    record_read(name);
  }
  return false;
}

bool RegisteringClasses::is_created_by_package_code(const ast::StmtClassDef& class_def,
                                                    const ast::FullyQualifiedNameProvider& provider) const {
  // With no base and no metaclass, no class learnt later can change this answer, so no read is
  // recorded.
  if (!class_def.arguments) return false;
  // One read stands in for one per base. The change that answers it comes from add, when the first
  // name goes in.
  if (names_.empty()) {
    record_read(kAnyClass);
    return false;
  }
  for (const ast::Expr& base : class_def.arguments->args) {
    if (is_any_registering(base, provider)) return true;
  }
  for (const ast::Keyword& keyword : class_def.arguments->keywords) {
    if (keyword.arg == "metaclass" && is_any_registering(*keyword.value, provider)) return true;
  }
  return false;
}

void RegisteringClasses::learn(const ast::StmtClassDef& class_def, const ast::NameList& names,
                               bool is_created_by_package_code, const ast::FullyQualifiedNameProvider& provider) {
  // A class made by such code hands this on: with a registering Base, `class A(Base)` is learnt
  // here, and `class B(A)` is then found by A's name.
  if (!is_created_by_package_code && !defines_registering_init_subclass(class_def) &&
      !is_registering_metaclass(class_def, provider)) {
    return;
  }
  add(names);
}

void RegisteringClasses::add(const ast::NameList& names) {
  for (std::string_view name : names) {
    // With `__builtin__.object` in the set, each class that writes object as a base would count as
    // registering.
    if (name.starts_with("__builtin__.")) continue;
    const bool was_empty = names_.empty();
    const bool is_new = names_.emplace(name).second;
    if (is_new) {
      // `pkg.base.Events` is listed as `Events` under `pkg.base.`, the dot kept so that the key
      // equals the prefix of a star import. Only new names come here, so the list holds no
      // duplicates.
      const size_t last_dot = name.rfind('.');
      if (last_dot != std::string_view::npos) {
        top_level_names_by_prefix_[std::string(name.substr(0, last_dot + 1))].emplace_back(name.substr(last_dot + 1));
      }
    }
    if (is_new && dependencies_ != nullptr) {
      dependencies_->record_change(VisitDependencies::Space::kRegisteringClasses, name);
      if (was_empty) dependencies_->record_change(VisitDependencies::Space::kRegisteringClasses, kAnyClass);
    }
  }
}

void RegisteringClasses::learn_alias(std::string_view own_name, std::string_view target) {
  if (names_.contains(target)) {
    ast::NameList own;
    own.push_back(own_name);
    add(own);
  } else {
    record_read(target);
  }
}

void RegisteringClasses::learn_star_import(std::string_view own_prefix, std::string_view star_prefix) {
  // Recorded even when names are found below: the module may gain more later, and each would be a
  // name of the importing module too.
  if (dependencies_ != nullptr) {
    dependencies_->record_prefix_read(VisitDependencies::Space::kRegisteringClasses, star_prefix);
  }
  auto found = top_level_names_by_prefix_.find(star_prefix);
  if (found == top_level_names_by_prefix_.end()) return;
  // Listed first, added after: adding may grow the list itself.
  ast::NameList own;
  for (const std::string& rest : found->second) own.push_back(own_prefix, rest);
  add(own);
}

void RegisteringClasses::learn_aliases(const ast::Stmt& stmt, const ast::NameList& names,
                                       const ast::FullyQualifiedNameProvider& provider) {
  if (names_.empty()) {
    record_read(kAnyClass);
    return;
  }
  const std::string& module_spec = provider.module_spec();
  std::string own_name;
  if (const auto* import = stmt.as<ast::StmtImport>()) {
    // Only `import a.b as c` binds a name to what it imports; `import a.b` binds a.
    for (const ast::Alias& alias : import->names) {
      // In module pkg.m, `import a.b as c` makes `pkg.m.c` stand for `a.b`.
      if (alias.asname) learn_alias(own_name.assign(module_spec).append(1, '.').append(*alias.asname), alias.name);
    }
    return;
  }
  if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
    auto specs = ast::get_import_from_absolute_module_spec(*import_from, provider.get_parent_package(), false);
    if (!specs) return;
    std::string target;
    const std::string own_prefix = module_spec + ".";
    // Each name is tried under each spec: `from .base import Events as E` in pkg.m, resolved to
    // pkg.base, makes `pkg.m.E` stand for `pkg.base.Events`.
    for (const std::string& spec : specs.value()) {
      for (const ast::Alias& alias : import_from->names) {
        if (alias.name == "*") {
          learn_star_import(own_prefix, target.assign(spec).append(1, '.'));
          continue;
        }
        own_name.assign(own_prefix).append(alias.asname ? *alias.asname : alias.name);
        learn_alias(own_name, target.assign(spec).append(1, '.').append(alias.name));
      }
    }
    return;
  }
  // Name = name or attribute chain, the alias of what it names.
  const auto* assign = stmt.as<ast::StmtAssign>();
  if (assign == nullptr || (!assign->value->is<ast::ExprName>() && !assign->value->is<ast::ExprAttribute>())) return;
  for (const ast::Expr& target : assign->targets) {
    // One target that is not a plain name, as in `x = obj.y = Events`, drops the whole statement.
    if (!target.is<ast::ExprName>()) return;
  }
  if (is_any_registering(*assign->value, provider)) add(names);
}

}  // namespace vorn::treeshake
