#pragma once

// Extension modules (".so", ".pyd"), whose imports no walk of source shows. One compiled
// from a module that ships beside it (mypyc's and Cython's `md.cpython-313-...so` next
// to `md.py`) does what its Python twin does: the twin stands for it. One without a
// twin holds the names it imports and looks up as strings in its binary.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::bundle {

// Whether the file is an extension module: its name ends in ".so" or ".pyd".
bool is_extension_module_file(const std::filesystem::path& path);

// The ".py" file beside an extension module with the same name up to the first ".",
// when it is a regular file.
std::optional<std::filesystem::path> find_python_twin(const std::filesystem::path& extension);

struct ExtensionModuleNames {
  // Dotted names below `package` ("pkg.util"): modules it may import.
  std::vector<std::string> modules;
  // Identifiers: names it may import from a module or look up on one.
  std::vector<std::string> identifiers;
  // Whether it holds the package's own name, alone or dotted: what an import of it needs.
  bool names_package = false;
  // Made by a compiler that may keep its strings packed (Cython, mypyc): what the binary
  // shows of them is not all it imports or reads.
  bool opaque = false;
};

// The strings of the binary that may be names: every run of identifier characters and
// dots, split into its dotted names below `package` and its identifiers, each once and
// in the order met. Nothing when the file cannot be read.
ExtensionModuleNames read_extension_module_names(const std::filesystem::path& extension, std::string_view package);

}  // namespace vorn::bundle
