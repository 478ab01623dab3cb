#pragma once

// Calls that import a module by a name computed at run time: `__import__(...)` and
// `<importlib alias>.import_module(...)`.

#include <optional>
#include <string_view>

#include "common/ast/syntax/expr.h"

namespace vorn::ast {

// When `expr` is such a call, its first positional argument (of whatever kind);
// otherwise, or when the call has no positional argument, nullptr. The call matches
// when any full name of its callee is "__import__" or, given an importlib alias, the
// alias followed by ".import_module".
const Expr* is_dynamic_import(const Expr& expr, std::optional<std::string_view> importlib_alias);

// The same check on an expression the caller may change.
Expr* is_dynamic_import_mut(Expr& expr, std::optional<std::string_view> importlib_alias);

}  // namespace vorn::ast
