#pragma once

// Walkers of the nodes that hang off statements: decorators, elif/else clauses, except
// handlers, match cases, with items and type parameters. Each takes its node by value,
// offers the children in order and returns the node, always present.

#include <optional>
#include <utility>
#include <variant>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"
#include "common/ast/transformer/walk_body.h"

namespace vorn::ast {

template <class T>
std::optional<Decorator> walk_decorator(T& transformer, Decorator decorator) {
  offer_required(transformer, *decorator.expression, "Cannot remove expression from decorator");
  return decorator;
}

// A clause whose test is removed becomes an `else` clause where it stands.
template <class T>
std::optional<ElifElseClause> walk_elif_else_clause(T& transformer, ElifElseClause clause) {
  offer_optional(transformer, clause.test);
  clause.body = walk_body(transformer, std::move(clause.body));
  return clause;
}

template <class T>
std::optional<ExceptHandler> walk_except_handler(T& transformer, ExceptHandler handler) {
  offer_optional(transformer, handler.type);
  handler.body = walk_body(transformer, std::move(handler.body));
  return handler;
}

template <class T>
std::optional<MatchCase> walk_match_case(T& transformer, MatchCase match_case) {
  offer_required(transformer, *match_case.pattern, "Cannot expect pattern from match case");
  offer_optional(transformer, match_case.guard);
  match_case.body = walk_body(transformer, std::move(match_case.body));
  return match_case;
}

template <class T>
std::optional<WithItem> walk_with_item(T& transformer, WithItem item) {
  offer_required(transformer, *item.context_expr, "Cannot remove context expression from with item");
  offer_optional(transformer, item.optional_vars);
  return item;
}

template <class T>
std::optional<TypeParams> walk_type_params(T& transformer, TypeParams type_params) {
  offer_each(transformer, type_params.type_params);
  return type_params;
}

template <class T>
void walk_type_param_children(T& t, TypeParamTypeVar& node) {
  offer_optional(t, node.bound);
  offer_optional(t, node.default_value);
}

template <class T>
void walk_type_param_children(T& t, TypeParamParamSpec& node) {
  offer_optional(t, node.default_value);
}

template <class T>
void walk_type_param_children(T& t, TypeParamTypeVarTuple& node) {
  offer_optional(t, node.default_value);
}

template <class T>
std::optional<TypeParam> walk_type_param(T& transformer, TypeParam type_param) {
  std::visit([&transformer](auto& node) { walk_type_param_children(transformer, node); }, type_param.node);
  return type_param;
}

}  // namespace vorn::ast
