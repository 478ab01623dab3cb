#pragma once

// The dotted names an expression mentions, exactly as written (never resolved).

#include <string>
#include <vector>

#include "common/ast/full_name/name_list.h"
#include "common/ast/syntax/expr.h"

namespace vorn::ast {

// Name: its identifier. Attribute: for each full name N of the value, N and then
// N + "." + attribute, so a chain doubles at every attribute (a.b.c gives a, a.c,
// a.b, a.b.c). Call and Subscript: the names of the called or subscripted value.
// NamedExpr: the target's. Tuple: the elements' names concatenated in order. Every
// other kind: none.
std::vector<std::string> get_full_name_for_expr(const Expr& expr);

// The same names, appended to `out`.
void append_full_names_for_expr(const Expr& expr, NameList& out);
void append_full_names_for_expr(const Expr& expr, std::vector<std::string>& out);

}  // namespace vorn::ast
