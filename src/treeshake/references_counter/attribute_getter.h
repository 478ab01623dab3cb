#pragma once

// operator.attrgetter("a.b") and operator.methodcaller("name") read attributes by names
// written as strings, of an object known only when the getter they make is called.

#include <string>
#include <vector>

#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// The attribute names that the call's getter reads, when the call makes one (each part
// of a dotted name, an identifier each); empty for any other expression.
std::vector<std::string> find_attributes_read_by_a_getter(const ast::Expr& expr,
                                                          const ast::FullyQualifiedNameProvider& provider);

}  // namespace vorn::treeshake
