#pragma once

// How a walker hands a child to its hook, and what the hook's removal of the child
// means for each shape of child:
//   - a required child: removal stops the whole walk with a fatal error;
//   - an optional child: removal makes it absent;
//   - a list element: removal leaves it out of the list, the rest keep their order.
//
// Every node category has exactly one hook, so `offer_to_hook` is chosen by the node's
// type. The call goes to the transformer's own type, so an overriding hook is reached
// at every depth without any run-time dispatch.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/errors/fatal_error.h"

namespace vorn::ast {

template <class T> std::optional<Stmt> offer_to_hook(T& t, Stmt node) { return t.visit_stmt(std::move(node)); }
template <class T> std::optional<Decorator> offer_to_hook(T& t, Decorator node) { return t.visit_decorator(std::move(node)); }
template <class T> std::optional<ElifElseClause> offer_to_hook(T& t, ElifElseClause node) { return t.visit_elif_else_clause(std::move(node)); }
template <class T> std::optional<ExceptHandler> offer_to_hook(T& t, ExceptHandler node) { return t.visit_except_handler(std::move(node)); }
template <class T> std::optional<MatchCase> offer_to_hook(T& t, MatchCase node) { return t.visit_match_case(std::move(node)); }
template <class T> std::optional<WithItem> offer_to_hook(T& t, WithItem node) { return t.visit_with_item(std::move(node)); }
template <class T> std::optional<TypeParams> offer_to_hook(T& t, TypeParams node) { return t.visit_type_params(std::move(node)); }
template <class T> std::optional<TypeParam> offer_to_hook(T& t, TypeParam node) { return t.visit_type_param(std::move(node)); }
template <class T> std::optional<Parameters> offer_to_hook(T& t, Parameters node) { return t.visit_parameters(std::move(node)); }
template <class T> std::optional<Parameter> offer_to_hook(T& t, Parameter node) { return t.visit_parameter(std::move(node)); }
template <class T> std::optional<Arguments> offer_to_hook(T& t, Arguments node) { return t.visit_arguments(std::move(node)); }
template <class T> std::optional<Keyword> offer_to_hook(T& t, Keyword node) { return t.visit_keyword(std::move(node)); }
template <class T> std::optional<Alias> offer_to_hook(T& t, Alias node) { return t.visit_alias(std::move(node)); }
template <class T> std::optional<Expr> offer_to_hook(T& t, Expr node) { return t.visit_expr(std::move(node)); }
template <class T> std::optional<Comprehension> offer_to_hook(T& t, Comprehension node) { return t.visit_comprehension(std::move(node)); }
template <class T> std::optional<FStringPart> offer_to_hook(T& t, FStringPart node) { return t.visit_f_string(std::move(node)); }
template <class T> std::optional<TStringPart> offer_to_hook(T& t, TStringPart node) { return t.visit_t_string(std::move(node)); }
template <class T> std::optional<InterpolatedStringElement> offer_to_hook(T& t, InterpolatedStringElement node) { return t.visit_interpolated_string_element(std::move(node)); }
template <class T> std::optional<Pattern> offer_to_hook(T& t, Pattern node) { return t.visit_pattern(std::move(node)); }
template <class T> std::optional<PatternArguments> offer_to_hook(T& t, PatternArguments node) { return t.visit_pattern_arguments(std::move(node)); }
template <class T> std::optional<PatternKeyword> offer_to_hook(T& t, PatternKeyword node) { return t.visit_pattern_keyword(std::move(node)); }

// The hook's result takes the child's place; a removal stops the walk with `removal_message`.
template <class T, class Node>
void offer_required(T& transformer, Node& child, const char* removal_message) {
  std::optional<Node> result = offer_to_hook(transformer, std::move(child));
  if (!result) fail(removal_message);
  child = std::move(*result);
}

// Offered only when present; a removal makes the child absent.
template <class T, class Node>
void offer_optional(T& transformer, OptionalBox<Node>& child) {
  if (!child) return;
  std::optional<Node> result = offer_to_hook(transformer, std::move(*child));
  if (result) {
    *child = std::move(*result);
  } else {
    child.reset();
  }
}

// Each element in turn; removed elements are left out. The list is compacted in place:
// the kept elements are moved down, so nothing is copied and nothing reallocated.
template <class T, class Node>
void offer_each(T& transformer, NodeList<Node>& list) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::optional<Node> result = offer_to_hook(transformer, std::move(list[i]));
    if (result) list[kept++] = std::move(*result);
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

// A copy of each element in turn, for lists whose original must survive the walk
// (a statement list given by reference, the elements of f-strings and t-strings).
// Returns the present results in order.
template <class T, class Node>
NodeList<Node> offer_copies(T& transformer, const NodeList<Node>& list) {
  NodeList<Node> results;
  results.reserve(list.size());
  for (const Node& element : list) {
    std::optional<Node> result = offer_to_hook(transformer, Node(element));
    if (result) results.push_back(std::move(*result));
  }
  return results;
}

}  // namespace vorn::ast
