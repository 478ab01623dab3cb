#pragma once

// Strings that name a definition of the package by its full dotted name, as tables of
// plugins do ("pkg.plugins.formatting.strike", loaded through `rsplit(".", 1)`,
// `import_module` and `getattr`).

#include <string>
#include <string_view>

namespace vorn::treeshake {

// The full name that `text` gives to a definition of the package: the text itself when
// it is such a dotted name, "pkg.mod.Class" for the "pkg.mod:Class" of entry points;
// empty otherwise.
std::string get_definition_named_in_package(std::string_view text, std::string_view package);

}  // namespace vorn::treeshake
