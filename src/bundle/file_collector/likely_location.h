#pragma once

// Where the host will most likely find a module, guessed without asking it: below the
// folder that holds the importing module's top-level package, laid out as its name
// says. Reading ahead starts on such guesses before the collector's walk gets to ask the
// host; a file read on a guess is used only when the host then names the same file.

#include <optional>
#include <string>
#include <string_view>

#include "common/module_spec/module_location.h"

namespace vorn::bundle {

// The folder that holds the top-level package of the module found at `location`, with a
// trailing separator: its path without the name's components as folders (and the file
// name, "__init__.py" for a package). Nothing when the path is not laid out so.
std::optional<std::string_view> root_folder_of(const vorn::module_spec::ModuleLocation& location);

// The module `module_spec` below the root folder, as the host's finder looks for source:
// the package's "__init__.py", else the module's ".py"; nothing when neither is a
// regular file.
std::optional<vorn::module_spec::ModuleLocation> likely_location(std::string_view root_folder,
                                                                 const std::string& module_spec);

}  // namespace vorn::bundle
