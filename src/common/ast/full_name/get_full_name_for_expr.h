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

// Past this many full names an attribute no longer doubles its value's names: it adds
// one, the last name (the whole chain so far) extended by the attribute.
inline constexpr size_t kMaxDoubledNames = 1024;

// A link of a chain of attributes, calls and subscripts, with how many full names it has.
struct ChainLink {
  const Expr* expr = nullptr;
  size_t full_name_count = 0;
};

// The links below `expr` (which has `full_name_count` full names) whose full names are
// the first of its own, outermost first: a call's or a subscript's value has the same
// names, and an attribute with more than kMaxDoubledNames names has its value's names
// followed by one more. Readers of a long chain thus find every link's names in those
// of its outermost link.
std::vector<ChainLink> links_sharing_full_names(const Expr& expr, size_t full_name_count);

// The same names, appended to `out`.
void append_full_names_for_expr(const Expr& expr, NameList& out);
void append_full_names_for_expr(const Expr& expr, std::vector<std::string>& out);

}  // namespace vorn::ast
