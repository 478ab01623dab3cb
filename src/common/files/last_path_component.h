#pragma once

// The file name at the end of a path, as a walk over the path's components sees it.

#include <string_view>

namespace vorn::files {

// The last component of `path`: trailing separators and trailing "." components do not
// count ("pkg/mod.py/" and "pkg/mod.py/." end in "mod.py"). A path without a separator
// is its own last component.
std::string_view last_path_component(std::string_view path);

}  // namespace vorn::files
