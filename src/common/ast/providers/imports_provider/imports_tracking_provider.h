#pragma once

// What a reader of one module knows about the module's imports so far.

#include <filesystem>
#include <optional>
#include <string>

#include "common/collections/seeded_hash.h"

namespace vorn::ast {

struct ImportsTrackingProvider {
  std::string module_spec;
  std::filesystem::path source_path;
  // The local name under which `importlib` is bound, once an import of it was seen.
  std::optional<std::string> importlib_alias;
  // Local name as written (dotted for `import a.b`) -> the dotted name it stands for.
  TextMap bindings;
  // Module specs whose names the module star-imports.
  TextSet star_imports;

  // The current package of the module, against which its relative imports resolve.
  std::string get_parent_package() const;
};

}  // namespace vorn::ast
