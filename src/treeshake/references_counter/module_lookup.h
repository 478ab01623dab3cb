#pragma once

// A module looked up in sys.modules by its name: sys.modules[__name__] (the module's
// own), sys.modules["pkg.mod"], and the same with sys.modules.get(...). Code in use may read any name of what it finds, as
// it may of globals().

#include <optional>
#include <string>

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

struct ModuleLookup {
  // What is subscripted, as written (sys.modules, or another name for it).
  const ast::Expr* modules;
  // The module named by a string; absent for __name__, the module's own.
  std::optional<std::string> module_spec;
};

// The lookup that the expression makes, when it is a subscript or a get by __name__ or
// by a string; whether what it looks in is sys.modules is the caller's to find out.
std::optional<ModuleLookup> find_module_lookup(const ast::Expr& expr);

}  // namespace vorn::treeshake
