#pragma once

// What the walk of one module asks the collector to process, in the order the walk
// meets it. Nothing the collector does while processing a module changes how the
// module that imported it is walked, so the walk can be done whole, right after the
// module is parsed, and its steps replayed later.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/errors/python_exception_value.h"
#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/run_target.h"

namespace vorn::bundle {

// Why a module is collected beyond the imports that name it exactly. Such a module may
// be loaded by a name computed at run time, and its names read by computed strings
// (`getattr(module, class_name)`), so it is kept whole.
enum class WholeReason : uint8_t {
  None,
  ComputedImport,  // below the literal package part of a computed dynamic import
  StringName,      // named by a string literal of code that is reached
};

// One step: a module spec to process, or a fatal error to stop with at this point (an
// `ImportFrom` that cannot be resolved stops the walk only once the imports before it
// have been processed).
struct ImportStep {
  std::string module_spec;
  std::optional<PythonExceptionValue> failure;  // the resolution error
  std::source_location failure_location;
  // With a reason other than None, the module is kept whole; with `every_submodule`,
  // the step stands for the package and every module below it, recursively.
  WholeReason whole_reason = WholeReason::None;
  bool every_submodule = false;
  // The spec is what an import statement imports, certainly a module (not a name
  // imported from one, which may be a module): when it is not found, the import fails.
  bool names_a_module = false;
  // Taken only when the step before it found no module: the shorter forms of a dotted
  // name, tried longest first, of which the first found is the module.
  bool only_when_unfound = false;
  // The module is one that a computed import or a string may name, not one that an
  // import names as written: a collector bounded by a trace walks it only when the
  // trace imported it.
  bool candidate = false;
};

// A dynamic import whose module name has no literal package part: where it is and the
// call as written.
struct UnresolvedImport {
  size_t line = 0;  // 1-based
  std::string expression;
};

// The steps of a function's body, taken only once the function is found in use: its
// `def` statement's offset in the module's text (where `def` or `async` begins).
struct DeferredBody {
  size_t offset = 0;
  std::vector<ImportStep> steps;
};

struct ImportSteps {
  std::vector<ImportStep> steps;
  std::vector<UnresolvedImport> unresolved;
  std::vector<DeferredBody> deferred;
};

// How many of the leading steps a walk can locate as it begins: those before a failure,
// which stops the walk (nothing after it is asked for), and before a step standing for a
// package's every submodule or one taken only when the step before it found nothing,
// which are looked for when the walk reaches them.
size_t steps_located_ahead(const std::vector<ImportStep>& steps);

// The module being walked, as its imports are resolved against it.
struct WalkedModule {
  std::string_view name;     // as the host reported it
  std::string_view package;  // its current package, against which relative imports resolve
  bool is_package = false;   // the file is the package's "__init__.py"
  std::string_view source;   // the text the statements were parsed from
};

// What the walk follows beyond what every import names.
struct CollectionRules {
  // The packages being shaken (one name, or several separated by ","); computed imports
  // and strings are only followed into them, when there are any.
  std::string_view package;
  // Whether a string literal whose whole text names a module of the package ("pkg.mod"),
  // the package part of computed names ("pkg.readers."), or a module relative to the
  // package argument of a computed import in the same module (".mod"), is followed.
  bool string_modules = false;
  // Files of more source than this are left to the collector's own thread, which stops
  // on them (FileCollector::max_module_bytes).
  uint64_t max_module_bytes = std::numeric_limits<uint64_t>::max();
  // Whether branches that never run (`if TYPE_CHECKING:`) are left unwalked: their
  // imports are never loaded.
  bool skip_unrun_branches = false;
  // Whether the steps of each function's body (outside any other function) are set
  // apart, by the function, rather than taken with the module's: code that is never
  // called imports nothing. Decorators, defaults and annotations run with the `def`.
  bool defer_function_bodies = false;
  // Where the program is to run: branches that cannot run there are left unwalked too.
  treeshake::RunTarget target;
};

// The steps of a module's walk: every `Import` and `ImportFrom` at any depth and every
// dynamic import with a string literal, expanded by `import_aliases` and
// `alias_packages` as the collector expands them. The importlib alias starts absent.
// Standard-library specs, which processing skips, are left out. The statements are
// taken and freed one by one as the walk leaves them.
//
// In a package's own module (its "__init__.py"), every name that a module-level
// `__all__` lists as a string is also a step, as a module below the package: `from
// package import *` imports the submodules that `__all__` names.
//
// A dynamic import whose name is computed (`"pkg.readers." + name`, f-strings and
// t-strings, `%` and `.format` on a literal, a relative name with a package argument,
// `__import__` with a computed `fromlist`) gives a step for every module below the
// literal package part of the name, each kept whole; one with no literal package part
// is unresolved. `import_module` bound by `from importlib import import_module` counts
// as well for computed names (its literal calls stay unfollowed).
ImportSteps find_import_steps(ast::NodeList<ast::Stmt> statements, const WalkedModule& module,
                              const CollectionRules& rules, const TextMap& import_aliases,
                              const StringMap<TextSet>& alias_packages);

}  // namespace vorn::bundle
