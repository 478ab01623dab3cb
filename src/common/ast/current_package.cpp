/*
 * Only the last component of the path picks the branch: "a.b" stays "a.b" when read from
 * a/b/__init__.py but becomes "a" from a/b.py.
 */
#include "common/ast/current_package.h"

#include "common/files/last_path_component.h"
#include "common/module_spec/get_parent_package.h"

namespace vorn::ast {

std::string get_current_package(std::string_view module_spec, const std::filesystem::path& source_path) {
  std::string_view file_name = files::last_path_component(source_path.native());
  if (file_name == "__init__.py" || file_name == "__main__.py") return std::string(module_spec);
  return module_spec::get_parent_package(module_spec);
}

}  // namespace vorn::ast
