#include "common/ast/current_package.h"

#include "common/module_spec/get_parent_package.h"

namespace vorn::ast {

namespace {

// The last component of a path, as a walk over its components sees it: trailing
// separators and trailing "." components do not count.
std::string_view last_component(std::string_view path) {
  while (!path.empty()) {
    size_t slash = path.rfind('/');
    std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (slash == std::string_view::npos || (!component.empty() && component != ".")) return component;
    path = path.substr(0, slash);
  }
  return path;
}

}  // namespace

std::string get_current_package(std::string_view module_spec, const std::filesystem::path& source_path) {
  std::string_view file_name = last_component(source_path.native());
  if (file_name == "__init__.py" || file_name == "__main__.py") return std::string(module_spec);
  return module_spec::get_parent_package(module_spec);
}

}  // namespace vorn::ast
