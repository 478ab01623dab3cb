#pragma once

// Where an expression's value is used as a value: bound to another name, stored,
// passed, returned, put in a container. Not where it is only read through (the object
// of an attribute, a called function), nor where it is the target of a store or del.

#include <optional>
#include <string>
#include <string_view>

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// Whether the expression, a child of `parent` (null when its parent is a statement), is
// used there as a value. Read through (the object of an attribute, the function of a
// call), compared, or given to a builtin that only looks at it (getattr and vars with
// their own rules, isinstance, dir, ...), it is not. The builtin test comes apart, to
// be made last.
bool may_be_used_as_a_value(const ast::Expr& expr, const ast::Expr* parent);
bool is_given_to_a_builtin(const ast::Expr* parent);

// For a name or a chain of attributes over a name that is loaded, its dotted text as
// written (a.b.c): the name's own text, or a chain's built in `buffer`. Nothing for
// anything else.
std::optional<std::string_view> get_loaded_dotted_name(const ast::Expr& expr, std::string& buffer);

}  // namespace vorn::treeshake
