#pragma once

// An assignment to `__all__` that only star imports of its module count (see
// exports_bound_by_star_import) stays listing only the names that stay, so that
// `from module import *` binds what remains, and nothing that is gone.

#include <functional>
#include <string_view>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "treeshake/nodes_remover/source_edits/element_edits.h"

namespace vorn::treeshake {

// `has_count(name)`: whether the fully qualified name has a count other than 0.
using HasCount = std::function<bool(std::string_view)>;

// Whether the module-level statement is such an assignment in `module_spec`.
bool is_exports_bound_only_by_star_imports(const ast::Stmt& stmt, std::string_view module_spec,
                                           const HasCount& has_count);

// Removes from the statement's displays each string whose name in the module has no
// count; returns, per display, its elements as they were and which went.
std::vector<source_edits::DisplayElements> cut_exports(ast::Stmt& stmt, std::string_view module_spec,
                                                       const HasCount& has_count);

}  // namespace vorn::treeshake
