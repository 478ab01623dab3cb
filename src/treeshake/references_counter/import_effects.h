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

// The names that a module's own top-level statements bind whatever path its code takes:
// definitions, assignments to plain names and imports directly in its body, less those
// that a top-level `del` unbinds. Names bound in an `if`, a `try` or a loop, or by a
// star import or `__getattr__`, are not among them. `from m import name` of such a name
// cannot fail for want of it once m ran.
TextSet find_surely_bound_names(const ast::NodeList<ast::Stmt>& statements);

// The key counted for imports in `importer` that stay for the effects of importing
// `module`, without the names they bind (a key no name of code takes). The remover
// keeps such an import as `from <module> import __class__ as <fresh name>`.
std::string import_for_effects_key(std::string_view importer, std::string_view module);

// An `from module import names` in a module in use, of a module that may have effects.
// Once the module is known to have them, the import stays, and keeps its names only
// when one of them may be missing from the module (the failure must stay).
struct ImportForEffects {
  std::string module;
  // import_for_effects_key of the importing module and this one.
  std::string key;
  // The imported names as written, and qualified by the module (the first of these is
  // what keeps the import with its names).
  std::vector<std::string> names;
  std::vector<std::string> qualified_names;
};

// The modules whose import has effects, by their own statements or through the
// modules they import. Records only ever add, so the answer for a module can only
// change from no to yes.
class ImportEffectsGraph {
 public:
  // Appends to newly_with_effects the modules that this record found to have effects:
  // the module itself and those that import it, directly or not.
  // surely_bound: find_surely_bound_names of the module, taken from its first record.
  void record(const std::string& module, bool has_own_effects, const std::vector<std::string>& imported,
              std::vector<std::string>& newly_with_effects, TextSet surely_bound = {});
  bool has_effects(std::string_view module) const { return with_effects_.contains(module); }
  // Whether the module's imports are known: they are taken from its first record only.
  bool is_recorded(std::string_view module) const { return recorded_.contains(module); }
  // Whether a recorded module surely binds each of the names (see find_surely_bound_names).
  bool binds_surely(std::string_view module, const std::vector<std::string>& names) const;

 private:
  void mark(std::string_view module, std::vector<std::string>& newly_with_effects);

  TextSet with_effects_;
  // Its elements stay where they are: importers_ views them.
  TextSet recorded_;
  // Imported module to the modules that import it (one that imports it twice listed
  // twice), as views of recorded_.
  StringMap<std::vector<std::string_view>> importers_;
  StringMap<TextSet> surely_bound_;
};

}  // namespace vorn::treeshake
