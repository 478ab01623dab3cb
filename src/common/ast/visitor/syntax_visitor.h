#pragma once

// A read-only walk over a syntax tree: every statement, expression and pattern at any
// depth, in source order, through three hooks.
//
// Each hook is called when the walk reaches a node of its category. The default hooks
// walk the node's children, so an override decides whether the children are walked, and
// when: it calls `walk_children` itself (before or after its own work), or not at all to
// skip them. Nodes that are not statements, expressions or patterns (parameters, call
// arguments, comprehensions, handlers, f-string elements, ...) are walked through,
// without hooks of their own.
//
// The walk recurses once per level of the tree, with small frames; the parser's nesting
// limit bounds the depth.

#include <vector>

#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

class SyntaxVisitor {
 public:
  virtual ~SyntaxVisitor() = default;

  virtual void visit_stmt(const Stmt& stmt) { walk_children(stmt); }
  virtual void visit_expr(const Expr& expr) { walk_children(expr); }
  virtual void visit_pattern(const Pattern& pattern) { walk_children(pattern); }

  // Calls `visit_stmt` on each statement in order.
  void walk_body(const NodeList<Stmt>& statements);

  // Call the hooks on the direct children of a node, in source order.
  void walk_children(const Stmt& stmt);
  void walk_children(const Expr& expr);
  void walk_children(const Pattern& pattern);
};

}  // namespace vorn::ast
