#pragma once

// The dotted names a statement defines, assigns, declares or imports, as written.

#include <string>
#include <string_view>
#include <vector>

#include "common/ast/full_name/name_list.h"
#include "common/ast/syntax/stmt.h"

namespace vorn::ast {

// Definitions: their name. Assignments: the full names of their targets (in target
// order). Type aliases and expression statements: the full names of the name or the
// expression. Import: each imported dotted name (the `as` name is ignored). ImportFrom:
// for each absolute module spec S (names included) and each alias, S + "." + the
// imported name; nothing when the import cannot be resolved against
// `current_package`, which no other kind uses. Global and Nonlocal: the identifiers.
// Every other kind: none.
std::vector<std::string> get_full_name_for_stmt(const Stmt& stmt, std::string_view current_package);

// The same names, appended to `out`.
void append_full_names_for_stmt(const Stmt& stmt, std::string_view current_package, NameList& out);

}  // namespace vorn::ast
