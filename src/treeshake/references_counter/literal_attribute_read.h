#pragma once

// Reads of an attribute whose name is written as a string literal: getattr(x, "name"),
// hasattr(x, "name"), vars(x)["name"] and x.__dict__["name"] all read x.name.

#include <optional>
#include <string>

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

struct LiteralAttributeRead {
  const ast::Expr* object;  // x
  std::string attribute;    // name
};

// The read that the expression makes, when it is one of these shapes and the name is
// an identifier.
std::optional<LiteralAttributeRead> find_literal_attribute_read(const ast::Expr& expr);

// A read of a whole namespace, or of a name in it that is computed: getattr(x, name),
// hasattr(x, name), vars(x), x.__dict__ (the module's or class's names), and
// globals() (the module's own: `object` is then nullptr). vars(), locals() and dir()
// read the scope they are called in: the module's at module level (`object` nullptr,
// `in_own_scope` set), elsewhere names that are kept with their function or class.
struct NamespaceRead {
  const ast::Expr* object;
  bool in_own_scope = false;
  // getattr or hasattr: a name the namespace lacks goes to the module's __getattr__.
  bool through_getattr = false;
};

std::optional<NamespaceRead> find_namespace_read(const ast::Expr& expr);

// globals()["name"], globals().get("name", ...), "name" in globals() and "name" not in
// dir(x) lists x's names; of a module, those its star imports bound among them, as
// their `__all__` decides: x, for the `__all__` of what it stands for to count. Null for
// any other expression.
const ast::Expr* find_object_listed_by_dir(const ast::Expr& expr);

// globals()["name"], globals().get("name", ...), "name" in globals() and "name" not in
// globals() read one name of the module (which the string counts as): the globals()
// call in them, which reads no more. Null for any other expression.
const ast::Expr* find_globals_read_by_one_name(const ast::Expr& expr);

}  // namespace vorn::treeshake
