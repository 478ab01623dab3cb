#pragma once

// What the walk of one module asks the collector to process, in the order the walk
// meets it. Nothing the collector does while processing a module changes how the
// module that imported it is walked, so the walk can be done whole, right after the
// module is parsed, and its steps replayed later.

#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"

namespace vorn::bundle {

// One step: a module spec to process, or a fatal error to stop with at this point (an
// `ImportFrom` that cannot be resolved stops the walk only once the imports before it
// have been processed).
struct ImportStep {
  std::string module_spec;
  std::optional<std::string> failure;  // the debug rendering of the resolution error
  std::source_location failure_location;
};

// The steps of a module's walk with current package `package`: every `Import` and
// `ImportFrom` at any depth and every dynamic import with a string literal, expanded
// by `import_aliases` and `alias_packages` as the collector expands them. The importlib
// alias starts absent. Standard-library specs, which processing skips, are left out.
// The statements are taken and freed one by one as the walk leaves them.
//
// In a package's own module (`is_package`: its "__init__.py"), every name that a
// module-level `__all__` lists as a string is also a step, as a module below the
// package: `from package import *` imports the submodules that `__all__` names.
std::vector<ImportStep> find_import_steps(ast::NodeList<ast::Stmt> statements, const std::string& package,
                                          bool is_package, const TextMap& import_aliases,
                                          const StringMap<TextSet>& alias_packages);

}  // namespace vorn::bundle
