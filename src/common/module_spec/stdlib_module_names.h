#pragma once

// Python 3.14's standard-library module names, as far as the system treats them as
// standard library (see tools/gen_name_tables.py for the names removed and added).

#include <span>
#include <string_view>

namespace vorn::module_spec {

// Sorted by bytes, for a binary search by whole name.
std::span<const std::string_view> stdlib_module_names();

}  // namespace vorn::module_spec
