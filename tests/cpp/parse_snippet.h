#pragma once

// Syntax trees from source snippets, for tables of cases written as Python code.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "common/ast/parse_python_source.h"

namespace vorn::test {

inline ast::NodeList<ast::Stmt> parse_statements(std::string_view source) {
  auto parsed = ast::parse_python_source(source);
  if (!parsed) {
    ADD_FAILURE() << "does not parse: " << source << "\n" << parsed.error().debug_rendering();
    return {};
  }
  return std::move(parsed).value();
}

// The snippet's only statement (a `pass` after a reported failure).
inline ast::Stmt parse_statement(std::string_view source) {
  ast::NodeList<ast::Stmt> statements = parse_statements(source);
  if (statements.size() != 1) {
    ADD_FAILURE() << "not one statement: " << source;
    return ast::StmtPass{};
  }
  return std::move(statements.front());
}

// The expression of a snippet that is one expression statement.
inline ast::Expr parse_expression(std::string_view source) {
  ast::Stmt statement = parse_statement(source);
  if (auto* expression = statement.as<ast::StmtExpr>()) return std::move(*expression->value);
  ADD_FAILURE() << "not an expression: " << source;
  return ast::ExprNoneLiteral{};
}

}  // namespace vorn::test
