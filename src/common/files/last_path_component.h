#pragma once

#include <string_view>

namespace vorn::files {

// The last component of a path, as a walk over its components sees it: trailing
// separators and trailing "." components do not count. Empty for an empty path.
std::string_view last_path_component(std::string_view path);

}  // namespace vorn::files
