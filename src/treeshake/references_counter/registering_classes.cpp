/*
 * Keeps a growing set of class names that make their subclasses registering. The query resolves a
 * class's bases and metaclass and looks them up; learn, given that answer, then adds the class
 * itself, so the property passes down one definition at a time. Names are not taken out again, so
 * a yes is final and only misses are recorded as reads.
 */
#include "treeshake/references_counter/registering_classes.h"

#include <algorithm>

namespace vorn::treeshake {

namespace {

bool defines_init_subclass(const ast::StmtClassDef& class_def) {
  return std::any_of(class_def.body.begin(), class_def.body.end(), [](const ast::Stmt& stmt) {
    const auto* function = stmt.as<ast::StmtFunctionDef>();
    return function != nullptr && function->name == "__init_subclass__";
  });
}

// Only a direct base of type is looked for here: a metaclass derived from another metaclass is
// caught by the query, once learn has added its base.
bool is_metaclass(const ast::StmtClassDef& class_def, const ast::FullyQualifiedNameProvider& provider) {
  if (!class_def.arguments) return false;
  ast::NameList names;
  for (const ast::Expr& base : class_def.arguments->args) {
    names.clear();
    provider.append_expr_fully_qualified_names(base, names);
    for (std::string_view name : names) {
      if (name == "__builtin__.type") return true;
    }
  }
  return false;
}

}  // namespace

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
  if (!class_def.arguments) return false;
  // With no class known, one read of kAnyClass stands for all the bases, which need not be
  // resolved; learn reports a change of it when the first name goes in.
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
  if (!is_created_by_package_code && !defines_init_subclass(class_def) && !is_metaclass(class_def, provider)) {
    return;
  }
  for (std::string_view name : names) {
    // A builtin name in the set would make every class derived from that builtin count as
    // registering.
    if (name.starts_with("__builtin__.")) continue;
    const bool was_empty = names_.empty();
    if (names_.emplace(name).second && dependencies_ != nullptr) {
      dependencies_->record_change(VisitDependencies::Space::kRegisteringClasses, name);
      if (was_empty) dependencies_->record_change(VisitDependencies::Space::kRegisteringClasses, kAnyClass);
    }
  }
}

}  // namespace vorn::treeshake
