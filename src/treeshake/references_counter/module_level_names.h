#pragma once

// The names that a module's own code binds as attributes of the module: what its
// module-level statements bind (definitions, assignments, imports, `for` and `with`
// targets, `except ... as`, patterns, at any depth of `if`, `try`, loops and the like)
// and what its functions declare `global`. A star import may bind any name. Names bound
// in other ways (a submodule imported by `from pkg import *`, a module's `__getattr__`,
// `globals()[name] = ...`) are not among them.

#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"

namespace vorn::treeshake {

struct ModuleLevelNames {
  TextSet names;
  bool binds_any_name = false;
};

ModuleLevelNames find_module_level_names(const ast::NodeList<ast::Stmt>& statements);

}  // namespace vorn::treeshake
