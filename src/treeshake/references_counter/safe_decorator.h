#pragma once

// Whether a decorator, known by the fully qualified names of what it calls, is one that
// does not by itself keep what it decorates (it registers it nowhere).

#include <string>
#include <string_view>

#include "common/ast/full_name/name_list.h"
#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/names_bound_in_module.h"

namespace vorn::treeshake {

// A builtin's name comes with the module's own name beside it (pkg.mod.property
// beside __builtin__.property), as a module may bind it: it is the builtin while the
// module binds that name nowhere (and star-imports nothing).
class BuiltinNamesOfModule {
 public:
  // The module being visited, read from `source_path`; its statements must live until
  // end_module. What a module binds is found once per file and spec.
  void begin_module(const ast::NodeList<ast::Stmt>& statements, std::string_view module_spec,
                    std::string_view source_path);
  void end_module();

  // Whether `name` is the module's own name for the builtin `builtin` and stands for it.
  bool is_builtin(std::string_view name, std::string_view builtin) const;

 private:
  const ast::NodeList<ast::Stmt>* statements_ = nullptr;
  std::string module_spec_;
  std::string key_;
  // Per file and spec (joined by a NUL), found the first time they are asked for.
  mutable StringMap<NamesBoundInModule> bound_;
};

// `names` are the decorator's candidates: the alternatives of what its name may be
// bound to, and for an attribute chain the chain's leading parts (functools for
// functools.cache). It is safe when one candidate is a safe decorator and every other
// candidate is a leading part of a safe one or lies below one, or the module's own name
// of a builtin that it does not bind (`builtins`, when given): any other candidate
// beside it (`def property` of the module's own, a name a star import may bind) may be
// the decorator that runs.
bool is_safe_decorator(const ast::NameList& names, const TextSet& safe_decorators,
                       const BuiltinNamesOfModule* builtins = nullptr);

}  // namespace vorn::treeshake
