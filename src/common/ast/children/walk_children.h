#pragma once

// The direct child statements and expressions of a node, in evaluation order, for
// readers of the tree that look at every node without changing it. The nodes that hang
// between them (parameters, arguments, comprehensions, string parts, match patterns,
// handlers, cases, with items, type parameters) are looked through: the visitor sees
// the statements and expressions they hold.

#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

class ChildrenVisitor {
 public:
  virtual void visit_stmt(const Stmt& stmt) = 0;
  virtual void visit_expr(const Expr& expr) = 0;

 protected:
  ~ChildrenVisitor() = default;
};

// Definitions: decorators, type parameters (bound, then default), parameter defaults,
// parameter annotations, return annotation (bases and keyword values for a class),
// then the body. Assignments: the value before the annotation and the targets. For:
// the iterable before the target. Bodies statement by statement, in source order.
void walk_stmt_children(const Stmt& stmt, ChildrenVisitor& visitor);

// Comprehensions: each clause's iterable, target and conditions, then the element.
// Strings: the interpolated expressions and those of their format specs.
void walk_expr_children(const Expr& expr, ChildrenVisitor& visitor);

}  // namespace vorn::ast
