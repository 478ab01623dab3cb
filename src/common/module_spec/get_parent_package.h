#pragma once

#include <string>
#include <string_view>

namespace vorn::module_spec {

// The package that contains a module: the spec without its last component. A spec
// without a dot is a top-level module, which is its own parent package. The spec is
// never validated: "a..b" gives "a." and ".a" gives "".
std::string get_parent_package(std::string_view module_spec);

}  // namespace vorn::module_spec
