#pragma once

// The package against which a module's relative imports resolve.

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::ast {

// The module spec itself when the last component of the module's file path is exactly
// "__init__.py" or "__main__.py" (the module is a package, or runs as one), else the
// spec's parent package. A top-level module that is not a package is its own current
// package.
std::string get_current_package(std::string_view module_spec, const std::filesystem::path& source_path);

}  // namespace vorn::ast
