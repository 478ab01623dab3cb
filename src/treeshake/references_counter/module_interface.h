#pragma once

// Module-level statements that shape how a module is imported rather than define
// anything: `from __future__ import ...`, which changes how the whole module compiles,
// and assignments to `__all__`, which decide what `from module import *` binds. Without
// them a shaken module compiles differently, or a star import of it binds other names
// (a listed name that is missing even makes the star import fail).

#include <string>
#include <string_view>
#include <vector>

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// The name a module's exports are assigned to.
inline constexpr std::string_view kExportsName = "__all__";

// `from __future__ import ...` (absolute).
bool is_future_import(const ast::Stmt& stmt);

// An assignment, augmented assignment or annotated assignment to the name `__all__`.
bool assigns_module_exports(const ast::Stmt& stmt);

// The names that such an assignment lists as string literals, in source order: the
// elements of a list, tuple or set display, and of both sides of a `+` of them. Names
// computed any other way are not known here.
std::vector<std::string> names_listed_in_exports(const ast::Stmt& stmt);

// What a star import of a module counts instead of the module's `__all__` (a key no
// name of code takes): the module's assignments to `__all__` then stay, each listing only
// the names that stay, so that the star import binds what remains. Code that reads
// `__all__` itself counts `__all__`, which keeps every name listed.
std::string exports_bound_by_star_import(std::string_view module_spec);

// Whether an assignment to `__all__` is one whose list the remover can cut names out of:
// `__all__ = ...` (that one target), `__all__ += ...` or `__all__: T = ...` of a list
// display or a parenthesized tuple display of identifier strings, or a `+` of such.
bool is_rewritable_exports(const ast::Stmt& stmt);

// The displays of such a value, outermost first.
std::vector<const ast::Expr*> exports_displays(const ast::Expr& value);
const ast::Expr* exports_value(const ast::Stmt& stmt);

// Whether a string can name a definition: an identifier (non-ASCII letters are taken as
// they come, but must be well-formed UTF-8).
bool is_identifier_text(std::string_view text);

}  // namespace vorn::treeshake
