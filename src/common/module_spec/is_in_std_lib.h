#pragma once

#include <string_view>

namespace vorn::module_spec {

// Whether the module spec names a standard-library module (or a submodule of one):
// its first component is in the standard-library table or is "__future__".
bool is_in_std_lib(std::string_view module_spec);

}  // namespace vorn::module_spec
