/*
 * Binary-searches the sorted table for the text before the first dot, so "os.path" is looked up as
 * "os"; "__future__" is accepted beforehand.
 */
#include "common/module_spec/is_in_std_lib.h"

#include <algorithm>

#include "common/module_spec/stdlib_module_names.h"

namespace vorn::module_spec {

bool is_in_std_lib(std::string_view module_spec) {
  std::string_view first_component = module_spec.substr(0, module_spec.find('.'));
  if (first_component == "__future__") return true;
  std::span<const std::string_view> names = stdlib_module_names();
  return std::binary_search(names.begin(), names.end(), first_component);
}

}  // namespace vorn::module_spec
