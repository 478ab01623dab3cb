/*
 * Inline functions assemble expression, statement, keyword and alias nodes straight from C++
 * values, so a test can hold a tree without parsing any text. Small builders feed larger ones: a
 * dotted name is a chain of attribute nodes over a plain name, and the one-item forms of string
 * and assign forward to the forms that take a list. Arguments come in by value and are moved into
 * the node, so a finished tree owns its children. Ranges stay at their default, so the nodes carry
 * no source positions. The two templates at the end gather nodes into the vectors that the
 * list-taking builders expect.
 */
#pragma once

// Small builders of syntax trees for tests that need particular node shapes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/syntax/nodes.h"

namespace vorn::test {

using namespace vorn::ast;

// The expression context is not set here, so a name built as a target has the same context as one
// built to be read.
inline Expr name(std::string id) { return ExprName{.range = {}, .id = std::move(id)}; }

inline Expr attribute(Expr value, std::string attr) {
  return ExprAttribute{.range = {}, .value = Box<Expr>(std::move(value)), .attr = std::move(attr)};
}

// "a.b.c" as the chain Attribute(Attribute(Name a, b), c).
inline Expr dotted(std::string_view text) {
  // For "a.bc.d" the first dot is at 1, giving the name a; the next is at 4, so substr(2, 2) adds
  // bc; then no dot is left and d closes the chain. Text without a dot skips the loop and stays a
  // plain name.
  size_t dot = text.find('.');
  Expr expr = name(std::string(text.substr(0, dot)));
  while (dot != std::string_view::npos) {
    size_t next = text.find('.', dot + 1);
    // On the last piece next is npos, which makes the count huge; substr cuts it at the end of the
    // text.
    expr = attribute(std::move(expr), std::string(text.substr(dot + 1, next - dot - 1)));
    dot = next;
  }
  return expr;
}

inline Expr call(Expr func, std::vector<Expr> args = {}, std::vector<Keyword> keywords = {}) {
  return ExprCall{.range = {}, .func = Box<Expr>(std::move(func)), .arguments = Arguments{.range = {}, .args = std::move(args), .keywords = std::move(keywords)}};
}

inline Keyword keyword(std::string arg, Expr value) { return Keyword{.range = {}, .arg = std::move(arg), .value = Box<Expr>(std::move(value))}; }

inline Expr subscript(Expr value, Expr slice) {
  return ExprSubscript{.range = {}, .value = Box<Expr>(std::move(value)), .slice = Box<Expr>(std::move(slice))};
}

inline Expr tuple(std::vector<Expr> elts) { return ExprTuple{.range = {}, .elts = std::move(elts)}; }
inline Expr list(std::vector<Expr> elts) { return ExprList{.range = {}, .elts = std::move(elts)}; }
inline Expr starred(Expr value) { return ExprStarred{.range = {}, .value = Box<Expr>(std::move(value))}; }

inline Expr named_expr(Expr target, Expr value) {
  return ExprNamedExpr{.range = {}, .target = Box<Expr>(std::move(target)), .value = Box<Expr>(std::move(value))};
}

// A string literal; several parts make an implicit concatenation.
inline Expr string(std::vector<std::string> parts) {
  std::vector<StringLiteral> literals;
  for (std::string& part : parts) literals.push_back(StringLiteral{.range = {}, .value = std::move(part), .flags = {}});
  // One part and several parts are different shapes of the value. An empty list also takes the
  // concatenated path.
  if (literals.size() == 1) return ExprStringLiteral{.range = {}, .value = StringLiteralValue::single(std::move(literals[0]))};
  return ExprStringLiteral{.range = {}, .value = StringLiteralValue::concatenated(std::move(literals))};
}
// The vector is spelled out to select the list overload; passing the bare text would call this
// function again.
inline Expr string(std::string text) { return string(std::vector<std::string>{std::move(text)}); }

inline Expr bytes(std::string value) {
  return ExprBytesLiteral{.range = {}, .value = BytesLiteralValue::single(BytesLiteral{.range = {}, .value = std::move(value), .flags = {}})};
}

// An f-string without replacement fields.
inline Expr fstring(std::string text) {
  std::vector<InterpolatedStringElement> elements;
  // The text becomes a single literal element even when it is empty.
  elements.push_back(InterpolatedStringElement{InterpolatedStringLiteralElement{.range = {}, .value = std::move(text)}});
  return ExprFString{.range = {}, .value = FStringValue::single(FStringValuePart{FStringPart{.range = {}, .elements = std::move(elements), .flags = {}}})};
}

inline Expr number(std::string text) { return ExprNumberLiteral{.range = {}, .text = std::move(text)}; }

// The operator is fixed to Add, so callers choose only the operands.
inline Expr binop(Expr left, Expr right) {
  return ExprBinOp{.range = {}, .left = Box<Expr>(std::move(left)), .op = Operator::Add, .right = Box<Expr>(std::move(right))};
}

// The parameters child is left absent, as in `lambda: body`.
inline Expr lambda(Expr body) { return ExprLambda{.range = {}, .parameters = {}, .body = Box<Expr>(std::move(body))}; }

inline Alias alias(std::string name, std::optional<std::string> asname = std::nullopt) {
  return Alias{.range = {}, .name = std::move(name), .asname = std::move(asname)};
}

inline Stmt import_stmt(std::vector<Alias> names) { return StmtImport{.range = {}, .names = std::move(names)}; }

// Designated initializers must follow the order of the node's fields, so names comes before level
// although the arguments come the other way round. `from . import x` is a missing module with
// level 1.
inline Stmt import_from(std::optional<std::string> module, uint32_t level, std::vector<Alias> names) {
  return StmtImportFrom{.range = {}, .module = std::move(module), .names = std::move(names), .level = level};
}

inline Stmt assign(std::vector<Expr> targets, Expr value) {
  return StmtAssign{.range = {}, .targets = std::move(targets), .value = Box<Expr>(std::move(value))};
}
inline Stmt assign(Expr target, Expr value) {
  std::vector<Expr> targets;
  // Added with push_back because an initializer list would copy the target instead of moving it.
  targets.push_back(std::move(target));
  return assign(std::move(targets), std::move(value));
}

inline Stmt aug_assign(Expr target, Expr value) {
  return StmtAugAssign{.range = {}, .target = Box<Expr>(std::move(target)), .op = Operator::Add, .value = Box<Expr>(std::move(value))};
}

inline Stmt ann_assign(Expr target, Expr annotation, std::optional<Expr> value = std::nullopt) {
  // Callers pass a plain optional, and the node wants an optional box. With nullopt the box stays
  // empty, which is the form of `x: int`.
  OptionalBox<Expr> optional_value;
  if (value) optional_value = OptionalBox<Expr>(std::move(*value));
  return StmtAnnAssign{.range = {}, .target = Box<Expr>(std::move(target)), .annotation = Box<Expr>(std::move(annotation)),
                       .value = std::move(optional_value)};
}

inline Stmt type_alias(Expr alias_name, Expr value) {
  return StmtTypeAlias{.range = {}, .name = Box<Expr>(std::move(alias_name)), .type_params = {}, .value = Box<Expr>(std::move(value))};
}

inline Stmt expr_stmt(Expr value) { return StmtExpr{.range = {}, .value = Box<Expr>(std::move(value))}; }

inline Stmt function_def(std::string function_name, std::vector<Stmt> body = {}, bool is_async = false) {
  // The parameters node is present even for a function that takes none, while the return
  // annotation is left absent.
  return StmtFunctionDef{.range = {}, .is_async = is_async, .decorators = {}, .name = std::move(function_name),
                         .type_params = {}, .parameters = Box<Parameters>(Parameters{}), .returns = {},
                         .body = std::move(body)};
}

inline Stmt class_def(std::string class_name, std::vector<Stmt> body = {}) {
  // Arguments are left absent, as in `class C:` with no parentheses.
  return StmtClassDef{.range = {}, .decorators = {}, .name = std::move(class_name), .type_params = {}, .arguments = {},
                      .body = std::move(body)};
}

inline Stmt global(std::vector<std::string> names) { return StmtGlobal{.range = {}, .names = std::move(names)}; }
inline Stmt nonlocal(std::vector<std::string> names) { return StmtNonlocal{.range = {}, .names = std::move(names)}; }
inline Stmt return_stmt(Expr value) { return StmtReturn{.range = {}, .value = OptionalBox<Expr>(std::move(value))}; }
inline Stmt delete_stmt(std::vector<Expr> targets) { return StmtDelete{.range = {}, .targets = std::move(targets)}; }
inline Stmt pass_stmt() { return StmtPass{}; }

template <class... E>
std::vector<Expr> exprs(E... items) {
  // The fold appends the items from left to right, so the vector keeps the order of the call. With
  // no items it comes back empty.
  std::vector<Expr> list;
  (list.push_back(std::move(items)), ...);
  return list;
}

template <class... S>
std::vector<Stmt> stmts(S... items) {
  std::vector<Stmt> list;
  (list.push_back(std::move(items)), ...);
  return list;
}

}  // namespace vorn::test
