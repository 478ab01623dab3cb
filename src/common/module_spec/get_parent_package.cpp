/*
 * Cuts at the last dot and returns a new string, so "a.b.c" gives "a.b".
 */
#include "common/module_spec/get_parent_package.h"

namespace vorn::module_spec {

std::string get_parent_package(std::string_view module_spec) {
  size_t last_dot = module_spec.rfind('.');
  if (last_dot == std::string_view::npos) return std::string(module_spec);
  return std::string(module_spec.substr(0, last_dot));
}

}  // namespace vorn::module_spec
