#pragma once

// The modules that a package's folder holds, found by listing it: what a computed name
// below the package can import.

#include <filesystem>
#include <string>
#include <vector>

namespace vorn::bundle {

// The module specs below `package`, whose folder is `folder`, in every subfolder:
// `package.name` for each module file (Python source, bytecode or an extension module)
// and each folder named like a module, in sorted order. A folder that cannot be read
// adds nothing. Whether each is a module the import system finds is left to the host.
std::vector<std::string> find_submodule_specs(const std::string& package, const std::filesystem::path& folder);

}  // namespace vorn::bundle
