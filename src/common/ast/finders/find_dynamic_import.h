#pragma once

// Names bound to dynamically imported modules by an assignment.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/syntax/stmt.h"

namespace vorn::ast {

struct DynamicImport {
  std::string bound_name;   // a full name of an assignment target
  std::string module_spec;  // the string literal's text, as written (never made absolute)

  bool operator==(const DynamicImport&) const = default;
};

// For an `Assign` (or an `AnnAssign` with a value) whose value is a dynamic import
// call with a string literal first: one pair per full name of each target, in order.
// Every other statement gives none.
std::vector<DynamicImport> find_dynamic_import(const Stmt& stmt, std::optional<std::string_view> importlib_alias);

}  // namespace vorn::ast
