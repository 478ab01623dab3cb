/*
 * Walks the direct children of an expression and lets the transformer replace or remove them.
 * walk_expr visits the variant, and overload resolution picks the walk_expr_children for the
 * concrete kind, which passes each child to an offer function. That function calls the
 * transformer's hook, and a hook that calls walk_expr again takes the walk one level deeper. The
 * walkers themselves always return a node; removal is decided by hooks alone, and what it means
 * depends on whether the child is required, optional or a list element.
 */
#pragma once

// `walk_expr`: the children of every expression kind, in a fixed order that hooks can
// observe (comprehension generators before the element, a named expression's value
// before its target), and `walk_comprehension`.

#include <optional>
#include <utility>
#include <variant>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"
#include "common/ast/transformer/string_walkers.h"

namespace vorn::ast {

template <class T>
void walk_expr_children(T& t, ExprBoolOp& node) {
  // Removal may leave one value or none; the node stays a boolean operation and is not collapsed.
  offer_each(t, node.values);
}

template <class T>
void walk_expr_children(T& t, ExprNamedExpr& node) {
  // The value goes first because Python evaluates it before binding: in `(n := n + 1)` a hook that
  // tracks names meets the old `n` before the new one.
  offer_required(t, *node.value, "Cannot remove value from named expression");
  offer_required(t, *node.target, "Cannot remove target from named expression");
}

template <class T>
void walk_expr_children(T& t, ExprBinOp& node) {
  offer_required(t, *node.left, "Cannot remove left from binary operation");
  offer_required(t, *node.right, "Cannot remove right from binary operation");
}

template <class T>
void walk_expr_children(T& t, ExprUnaryOp& node) {
  offer_required(t, *node.operand, "Cannot remove operand from unary operation");
}

template <class T>
void walk_expr_children(T& t, ExprLambda& node) {
  // Absent for `lambda: 0`, in which case the parameters hook is not called.
  offer_optional(t, node.parameters);
  offer_required(t, *node.body, "Cannot remove body from lambda expression");
}

template <class T>
void walk_expr_children(T& t, ExprIfExp& node) {
  // Evaluation order, not source order: in `a if c else b` the hooks see c, then a, then b.
  offer_required(t, *node.test, "Cannot remove test from if expression");
  offer_required(t, *node.body, "Cannot remove body from if expression");
  offer_required(t, *node.orelse, "Cannot remove orelse from if expression");
}

// Items are never dropped: an item that loses its key becomes a `**` unpacking.
template <class T>
void walk_expr_children(T& t, ExprDict& node) {
  for (DictItem& item : node.items) {
    // An item written `**m` has no key, so only its value is offered.
    offer_optional(t, item.key);
    offer_required(t, *item.value, "Cannot remove value from dictionary item");
  }
}

template <class T>
void walk_expr_children(T& t, ExprSet& node) {
  offer_each(t, node.elts);
}

template <class T>
void walk_expr_children(T& t, ExprListComp& node) {
  // The generators bind the names that the element uses: for `[f(x) for x in xs]` the hooks see
  // `xs`, the target `x`, and only then `f(x)`.
  offer_each(t, node.generators);
  offer_required(t, *node.elt, "Cannot remove elt from list comprehension");
}

template <class T>
void walk_expr_children(T& t, ExprSetComp& node) {
  offer_each(t, node.generators);
  offer_required(t, *node.elt, "Cannot remove elt from set comprehension");
}

template <class T>
void walk_expr_children(T& t, ExprDictComp& node) {
  offer_each(t, node.generators);
  // Key before value, the order in which Python evaluates them.
  offer_required(t, *node.key, "Cannot remove key from dict comprehension");
  offer_required(t, *node.value, "Cannot remove value from dict comprehension");
}

template <class T>
void walk_expr_children(T& t, ExprGeneratorExp& node) {
  offer_each(t, node.generators);
  offer_required(t, *node.elt, "Cannot remove elt from generator expression");
}

template <class T>
void walk_expr_children(T& t, ExprAwait& node) {
  offer_required(t, *node.value, "Cannot remove value from await expression");
}

template <class T>
void walk_expr_children(T& t, ExprYield& node) {
  // Removal turns `yield x` into a bare `yield`.
  offer_optional(t, node.value);
}

template <class T>
void walk_expr_children(T& t, ExprYieldFrom& node) {
  offer_required(t, *node.value, "Cannot remove value from yield from expression");
}

// The operators are kept as they are, so a removed comparator leaves one operator more
// than there are comparators.
template <class T>
void walk_expr_children(T& t, ExprCompare& node) {
  offer_required(t, *node.left, "Cannot remove left from comparison");
  // Dropping b from `a < b > c` leaves the comparator c with the operators Lt and Gt, so c now
  // lines up with Lt. A hook that removes comparators has to mend the operators where it handles
  // the whole comparison.
  offer_each(t, node.comparators);
}

template <class T>
void walk_expr_children(T& t, ExprCall& node) {
  offer_required(t, *node.func, "Cannot remove func from function call");
  // Removing the list as a whole is fatal, even when it is empty; single arguments can be dropped
  // by their own hooks inside walk_arguments.
  offer_required(t, node.arguments, "Cannot remove arguments from function call");
}

template <class T>
void walk_expr_children(T& t, ExprFString& node) {
  walk_f_string_value(t, node.value);
}

template <class T>
void walk_expr_children(T& t, ExprTString& node) {
  walk_t_string_value(t, node.value);
}

template <class T>
void walk_expr_children(T&, ExprStringLiteral& node) {
  // The transformer is not passed on, so no hook sees the parts of a string or bytes literal; a
  // hook changes them by handling the whole expression.
  rebuild_literal_value(node.value);
}

template <class T>
void walk_expr_children(T&, ExprBytesLiteral& node) {
  rebuild_literal_value(node.value);
}

template <class T>
void walk_expr_children(T& t, ExprAttribute& node) {
  offer_required(t, *node.value, "Cannot remove value from attribute");
}

template <class T>
void walk_expr_children(T& t, ExprSubscript& node) {
  offer_required(t, *node.value, "Cannot remove value from subscript");
  offer_required(t, *node.slice, "Cannot remove slice from subscript");
}

template <class T>
void walk_expr_children(T& t, ExprStarred& node) {
  offer_required(t, *node.value, "Cannot remove value from starred expression");
}

template <class T>
void walk_expr_children(T& t, ExprList& node) {
  offer_each(t, node.elts);
}

template <class T>
void walk_expr_children(T& t, ExprTuple& node) {
  offer_each(t, node.elts);
}

template <class T>
void walk_expr_children(T& t, ExprSlice& node) {
  // Each bound is independent: removing the upper one turns `a[1:2]` into `a[1:]`, and bounds that
  // are absent are skipped.
  offer_optional(t, node.lower);
  offer_optional(t, node.upper);
  offer_optional(t, node.step);
}

// Leaves still need an overload, because std::visit instantiates the call for every alternative
// and a kind without one would not compile.
template <class T> void walk_expr_children(T&, ExprNumberLiteral&) {}
template <class T> void walk_expr_children(T&, ExprBooleanLiteral&) {}
template <class T> void walk_expr_children(T&, ExprNoneLiteral&) {}
template <class T> void walk_expr_children(T&, ExprEllipsisLiteral&) {}
template <class T> void walk_expr_children(T&, ExprName&) {}

// The expression is rebuilt in place: its children are taken out, offered, and the
// results put back; the range and every field that is not a node stay as they were.
template <class T>
std::optional<Expr> walk_expr(T& transformer, Expr expr) {
  // The visitor takes the node by reference, so children change inside `expr` while its kind stays
  // the same. To turn an expression into another kind, a hook returns a different Expr.
  std::visit([&transformer](auto& node) { walk_expr_children(transformer, node); }, expr.node);
  return expr;
}

template <class T>
std::optional<Comprehension> walk_comprehension(T& transformer, Comprehension comprehension) {
  // The iterable goes before the target, as `xs` is evaluated before `x` is bound in `for x in xs
  // if x`. The conditions come last because they may use the target; if all are removed, the loop
  // is unconditional.
  offer_required(transformer, *comprehension.iter, "Cannot remove iter from comprehension");
  offer_required(transformer, *comprehension.target, "Cannot remove target from comprehension");
  offer_each(transformer, comprehension.ifs);
  return comprehension;
}

}  // namespace vorn::ast
