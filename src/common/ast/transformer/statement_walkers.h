#pragma once

// `walk_stmt`: the children of every statement kind, offered in a fixed order that hooks
// can observe (for example an assignment's value before its targets). Nested statement
// lists go through `walk_body`, so every statement at every depth reaches `visit_stmt`;
// they are given up to it, so their statements are moved rather than copied again.

#include <optional>
#include <utility>
#include <variant>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"
#include "common/ast/transformer/walk_body.h"

namespace vorn::ast {

template <class T>
void walk_stmt_children(T& t, StmtFunctionDef& node) {
  offer_each(t, node.decorators);
  offer_optional(t, node.type_params);
  offer_required(t, *node.parameters, "Cannot remove parameters from func def");
  node.body = walk_body(t, std::move(node.body));
  offer_optional(t, node.returns);
}

template <class T>
void walk_stmt_children(T& t, StmtClassDef& node) {
  offer_each(t, node.decorators);
  offer_optional(t, node.type_params);
  offer_optional(t, node.arguments);
  node.body = walk_body(t, std::move(node.body));
}

template <class T>
void walk_stmt_children(T& t, StmtReturn& node) {
  offer_optional(t, node.value);
}

template <class T>
void walk_stmt_children(T& t, StmtDelete& node) {
  offer_each(t, node.targets);
}

template <class T>
void walk_stmt_children(T& t, StmtTypeAlias& node) {
  offer_required(t, *node.value, "Cannot remove value from type alias");
  offer_optional(t, node.type_params);
  offer_required(t, *node.name, "Cannot remove name from type alias");
}

template <class T>
void walk_stmt_children(T& t, StmtAssign& node) {
  offer_required(t, *node.value, "Cannot remove value from assignment");
  offer_each(t, node.targets);
}

template <class T>
void walk_stmt_children(T& t, StmtAugAssign& node) {
  offer_required(t, *node.value, "Cannot remove value from augmented assignment");
  offer_required(t, *node.target, "Cannot remove target from augmented assignment");
}

template <class T>
void walk_stmt_children(T& t, StmtAnnAssign& node) {
  offer_optional(t, node.value);
  offer_required(t, *node.annotation, "Cannot remove annotation from annotated assignment");
  offer_required(t, *node.target, "Cannot remove target from annotated assignment");
}

template <class T>
void walk_stmt_children(T& t, StmtFor& node) {
  offer_required(t, *node.iter, "Cannot remove iter from for statement");
  offer_required(t, *node.target, "Cannot remove target from for statement");
  node.body = walk_body(t, std::move(node.body));
  node.orelse = walk_body(t, std::move(node.orelse));
}

template <class T>
void walk_stmt_children(T& t, StmtWhile& node) {
  offer_required(t, *node.test, "Cannot remove test from while statement");
  node.body = walk_body(t, std::move(node.body));
  node.orelse = walk_body(t, std::move(node.orelse));
}

template <class T>
void walk_stmt_children(T& t, StmtIf& node) {
  offer_required(t, *node.test, "Cannot remove test from if statement");
  node.body = walk_body(t, std::move(node.body));
  offer_each(t, node.elif_else_clauses);
}

template <class T>
void walk_stmt_children(T& t, StmtWith& node) {
  offer_each(t, node.items);
  node.body = walk_body(t, std::move(node.body));
}

template <class T>
void walk_stmt_children(T& t, StmtMatch& node) {
  offer_required(t, *node.subject, "Cannot remove subject from match statement");
  offer_each(t, node.cases);
}

template <class T>
void walk_stmt_children(T& t, StmtRaise& node) {
  offer_optional(t, node.exc);
  offer_optional(t, node.cause);
}

template <class T>
void walk_stmt_children(T& t, StmtTry& node) {
  node.body = walk_body(t, std::move(node.body));
  offer_each(t, node.handlers);
  node.orelse = walk_body(t, std::move(node.orelse));
  node.finalbody = walk_body(t, std::move(node.finalbody));
}

template <class T>
void walk_stmt_children(T& t, StmtAssert& node) {
  offer_required(t, *node.test, "Cannot remove test from assertion");
  offer_optional(t, node.msg);
}

template <class T>
void walk_stmt_children(T& t, StmtImport& node) {
  offer_each(t, node.names);
}

template <class T>
void walk_stmt_children(T& t, StmtImportFrom& node) {
  offer_each(t, node.names);
}

// An expression statement without its expression has nothing left to say; the stop
// carries no text of its own.
template <class T>
void walk_stmt_children(T& t, StmtExpr& node) {
  offer_required(t, *node.value, "");
}

template <class T> void walk_stmt_children(T&, StmtGlobal&) {}
template <class T> void walk_stmt_children(T&, StmtNonlocal&) {}
template <class T> void walk_stmt_children(T&, StmtPass&) {}
template <class T> void walk_stmt_children(T&, StmtBreak&) {}
template <class T> void walk_stmt_children(T&, StmtContinue&) {}

// The statement is rebuilt in place: its children are taken out, offered, and the
// results put back; the range and every field that is not a node stay as they were.
template <class T>
std::optional<Stmt> walk_stmt(T& transformer, Stmt stmt) {
  std::visit([&transformer](auto& node) { walk_stmt_children(transformer, node); }, stmt.node);
  return stmt;
}

}  // namespace vorn::ast
