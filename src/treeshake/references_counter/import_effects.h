#pragma once

// What importing a module does besides binding its names: calls at module level, loops,
// stores into other objects, decorators of the package that register what they
// decorate, classes created through package code, and importing a module that does any
// of these. An import of such a module
// must stay wherever the importing code runs, even when nothing reads what it binds
// (`from . import signals`), or the effect is lost.

#include <string>
#include <string_view>
#include <vector>

#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/registering_classes.h"

namespace vorn::treeshake {

// Whether the expression calls, outside of a lambda, something that may be the
// package's own: a callee with a candidate name in `package` and none among the
// builtins. Such a call can have effects that the program observes (an assignment
// `_ = setup()`), where a call into the standard library rarely has.
bool calls_into_package(const ast::Expr& expr, const ast::FullyQualifiedNameProvider& provider,
                        std::string_view package);

// Whether running the module-level statement does more than bind names of the module.
// Imports do nothing by themselves here: the modules they import are followed by
// ImportEffectsGraph.
bool has_effects_when_run(const ast::Stmt& stmt, const ast::FullyQualifiedNameProvider& provider,
                          std::string_view package, const TextSet& safe_decorators,
                          const RegisteringClasses& registering_classes);

// The modules that a module-level statement imports when it runs (those of imports
// nested in `if` and `try` included): for `import a.b`, a.b; for `from m import x`,
// the module m and the possible submodule m.x.
void append_imported_modules(const ast::Stmt& stmt, const std::string& current_package,
                             std::vector<std::string>& out);

// The modules whose import has effects, by their own statements or through the
// modules they import. Records only ever add, so the answer for a module can only
// change from no to yes.
class ImportEffectsGraph {
 public:
  // Appends to newly_with_effects the modules that this record found to have effects:
  // the module itself and those that import it, directly or not.
  void record(const std::string& module, bool has_own_effects, const std::vector<std::string>& imported,
              std::vector<std::string>& newly_with_effects);
  bool has_effects(std::string_view module) const { return with_effects_.contains(module); }
  // Whether the module's imports are known: they are taken from its first record only.
  bool is_recorded(std::string_view module) const { return recorded_.contains(module); }

 private:
  void mark(std::string_view module, std::vector<std::string>& newly_with_effects);

  TextSet with_effects_;
  // Its elements stay where they are: importers_ views them.
  TextSet recorded_;
  // Imported module to the modules that import it (one that imports it twice listed
  // twice), as views of recorded_.
  StringMap<std::vector<std::string_view>> importers_;
};

}  // namespace vorn::treeshake
