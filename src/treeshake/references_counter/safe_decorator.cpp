/*
 * Judges a decorator by comparing its candidate names with each other and with the set of safe
 * ones. BuiltinNamesOfModule settles the one case that names alone cannot, a builtin beside the
 * module's own name for it, by walking the module between begin_module and end_module.
 */
#include "treeshake/references_counter/safe_decorator.h"

namespace vorn::treeshake {

namespace {

constexpr std::string_view kBuiltinPrefix = "__builtin__.";

// `part` is `name` or its leading components (a dotted prefix).
bool is_leading_part(std::string_view part, std::string_view name) {
  // The dot keeps whole components together: `functools` leads `functools.cache`, `func` does not.
  return name.starts_with(part) && (name.size() == part.size() || name[part.size()] == '.');
}

}  // namespace

void BuiltinNamesOfModule::begin_module(const ast::NodeList<ast::Stmt>& statements, std::string_view module_spec,
                                        std::string_view source_path) {
  statements_ = &statements;
  module_spec_.assign(module_spec);
  // A path holds no NUL, so two different pairs cannot join into the same key.
  key_.assign(source_path).append(1, '\0').append(module_spec);
}

void BuiltinNamesOfModule::end_module() { statements_ = nullptr; }

bool BuiltinNamesOfModule::is_builtin(std::string_view name, std::string_view builtin) const {
  if (statements_ == nullptr || !builtin.starts_with(kBuiltinPrefix)) return false;
  std::string_view plain = builtin.substr(kBuiltinPrefix.size());
  // For module `pkg.mod` and `property` the name must be 7 + 1 + 8 = 16 characters long, as
  // `pkg.mod.property` is. The length is tested first, which also keeps the index of the dot in
  // range.
  if (name.size() != module_spec_.size() + 1 + plain.size() || !name.starts_with(module_spec_) ||
      name[module_spec_.size()] != '.' || !name.ends_with(plain)) {
    return false;
  }
  // The walk over the statements waits until a name has passed the test above, and its result
  // outlives end_module.
  auto bound = bound_.find(key_);
  if (bound == bound_.end()) {
    bound = bound_.emplace(key_, NamesBoundInModule()).first;
    bound->second.walk_body(*statements_);
  }
  return !bound->second.binds_any_name && !bound->second.names.contains(plain);
}

bool is_safe_decorator(const ast::NameList& names, const TextSet& safe_decorators,
                       const BuiltinNamesOfModule* builtins) {
  bool any_safe = false;
  for (size_t index = 0; index < names.size(); ++index) any_safe = any_safe || safe_decorators.contains(names[index]);
  if (!any_safe) return false;
  // Each candidate that is not safe must be explained by some safe one; a single unexplained name
  // refuses the decorator.
  for (size_t index = 0; index < names.size(); ++index) {
    const std::string_view name = names[index];
    if (safe_decorators.contains(name)) continue;
    bool stands_for_a_safe_one = false;
    for (size_t other = 0; other < names.size() && !stands_for_a_safe_one; ++other) {
      const std::string_view safe = names[other];
      if (!safe_decorators.contains(safe)) continue;
      stands_for_a_safe_one = is_leading_part(name, safe) || is_leading_part(safe, name) ||
                              (builtins != nullptr && builtins->is_builtin(name, safe));
    }
    if (!stands_for_a_safe_one) return false;
  }
  return true;
}

}  // namespace vorn::treeshake
