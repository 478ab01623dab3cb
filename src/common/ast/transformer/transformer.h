#pragma once

// The Transformer: hooks that rebuild a syntax tree node by node and may remove nodes.
//
// A transformer is a class deriving from `Transformer<Itself>` that hides the hooks it
// wants to change. Every hook takes its node by value and returns the node to put in
// its place, or nothing to remove it. The default of each hook walks the node's
// children (the `walk_*` function templates), which call the hooks of the derived class
// again, so an override takes effect at every depth. Dispatch is static: a default hook
// compiles into a direct call of its walker, `visit_alias` into nothing.
//
// A walk starts with `walk_body(transformer, statements)`, which leaves `statements`
// unchanged and returns the new list. A hook that removes a child its parent cannot do
// without stops the whole walk with a FatalError.
//
//   struct DropPass : Transformer<DropPass> {
//     std::optional<Stmt> visit_stmt(Stmt stmt) {
//       if (stmt.is<StmtPass>()) return std::nullopt;
//       return walk_stmt(*this, std::move(stmt));
//     }
//   };

#include <optional>
#include <utility>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/call_argument_walkers.h"
#include "common/ast/transformer/expression_walkers.h"
#include "common/ast/transformer/parameter_walkers.h"
#include "common/ast/transformer/pattern_walkers.h"
#include "common/ast/transformer/statement_part_walkers.h"
#include "common/ast/transformer/statement_walkers.h"
#include "common/ast/transformer/string_walkers.h"
#include "common/ast/transformer/walk_body.h"

namespace vorn::ast {

template <class Derived>
struct Transformer {
  std::optional<Stmt> visit_stmt(Stmt node) { return walk_stmt(self(), std::move(node)); }
  std::optional<Decorator> visit_decorator(Decorator node) { return walk_decorator(self(), std::move(node)); }
  std::optional<ElifElseClause> visit_elif_else_clause(ElifElseClause node) { return walk_elif_else_clause(self(), std::move(node)); }
  std::optional<ExceptHandler> visit_except_handler(ExceptHandler node) { return walk_except_handler(self(), std::move(node)); }
  std::optional<MatchCase> visit_match_case(MatchCase node) { return walk_match_case(self(), std::move(node)); }
  std::optional<WithItem> visit_with_item(WithItem node) { return walk_with_item(self(), std::move(node)); }
  std::optional<TypeParams> visit_type_params(TypeParams node) { return walk_type_params(self(), std::move(node)); }
  std::optional<TypeParam> visit_type_param(TypeParam node) { return walk_type_param(self(), std::move(node)); }
  std::optional<Parameters> visit_parameters(Parameters node) { return walk_parameters(self(), std::move(node)); }
  std::optional<Parameter> visit_parameter(Parameter node) { return walk_parameter(self(), std::move(node)); }
  std::optional<Arguments> visit_arguments(Arguments node) { return walk_arguments(self(), std::move(node)); }
  std::optional<Keyword> visit_keyword(Keyword node) { return walk_keyword(self(), std::move(node)); }
  std::optional<Alias> visit_alias(Alias node) { return node; }
  std::optional<Expr> visit_expr(Expr node) { return walk_expr(self(), std::move(node)); }
  std::optional<Comprehension> visit_comprehension(Comprehension node) { return walk_comprehension(self(), std::move(node)); }
  std::optional<FStringPart> visit_f_string(FStringPart node) { return walk_f_string(self(), std::move(node)); }
  std::optional<TStringPart> visit_t_string(TStringPart node) { return walk_t_string(self(), std::move(node)); }
  std::optional<InterpolatedStringElement> visit_interpolated_string_element(InterpolatedStringElement node) {
    return walk_interpolated_string_element(self(), std::move(node));
  }
  std::optional<Pattern> visit_pattern(Pattern node) { return walk_pattern(self(), std::move(node)); }
  std::optional<PatternArguments> visit_pattern_arguments(PatternArguments node) { return walk_pattern_arguments(self(), std::move(node)); }
  std::optional<PatternKeyword> visit_pattern_keyword(PatternKeyword node) { return walk_pattern_keyword(self(), std::move(node)); }

 protected:
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace vorn::ast
