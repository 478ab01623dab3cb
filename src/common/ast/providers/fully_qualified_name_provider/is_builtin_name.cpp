#include <algorithm>

#include "common/ast/providers/fully_qualified_name_provider/builtin_names.h"

namespace vorn::ast {

bool is_builtin_name(std::string_view name) {
  // Most names asked about are dotted, and no builtin name is.
  if (name.find('.') != std::string_view::npos) return false;
  std::span<const std::string_view> names = builtin_names();
  return std::binary_search(names.begin(), names.end(), name);
}

}  // namespace vorn::ast
