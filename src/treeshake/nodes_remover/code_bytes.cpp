/*
 * Measures how many bytes of a module's tokens are code, and how many of those lie in removed
 * ranges. The first half walks the syntax tree and appends docstring ranges to the caller's
 * vector. The second passes once over the tokens, with one forward-only cursor for each list of
 * ranges. That works only because tokens and ranges both come in text order, which the tree walk
 * keeps for the ranges it appends.
 */
#include "treeshake/nodes_remover/code_bytes.h"

namespace vorn::treeshake {

namespace {

bool is_layout(ast::TokenKind kind) {
  switch (kind) {
    case ast::TokenKind::Comment:
    case ast::TokenKind::Newline:
    case ast::TokenKind::NonLogicalNewline:
    case ast::TokenKind::Indent:
    case ast::TokenKind::Dedent:
    case ast::TokenKind::EndOfFile:
    // A statement separator, as a line break is.
    case ast::TokenKind::Semicolon:
      return true;
    default:
      return false;
  }
}

void add_docstring(const ast::NodeList<ast::Stmt>& body, std::vector<ast::Range>& ranges) {
  if (body.empty()) return;
  // Only the first statement can be a docstring. The range stored is that of the whole expression
  // statement.
  const auto* expression = body.front().as<ast::StmtExpr>();
  if (expression && expression->value->is<ast::ExprStringLiteral>()) ranges.push_back(expression->range);
}

// Whether the token at `range` lies inside the range `ranges[at]`, moving `at` past the
// ranges that end before it.
bool inside(const ast::Range& range, const std::vector<ast::Range>& ranges, size_t& at) {
  while (at < ranges.size() && ranges[at].end <= range.start) ++at;
  // With ranges 10..20 and 30..40, a token at 30..35 moves `at` from 0 to 1 and is inside, while
  // one at 18..22 only overlaps and is not. The cursor never goes back, so tokens must be passed
  // in ascending order.
  return at < ranges.size() && ranges[at].start <= range.start && range.end <= ranges[at].end;
}

// The docstrings of the definitions among `body`, at any depth.
void add_definition_docstrings(const ast::NodeList<ast::Stmt>& body, std::vector<ast::Range>& ranges) {
  // A definition's own docstring is added before those nested in its body, and the branches of a
  // statement are visited as they stand in the text, so the ranges come out ascending. Blocks such
  // as `if` or `for` have no docstring of their own and are only searched for definitions.
  for (const ast::Stmt& stmt : body) {
    if (const auto* function = stmt.as<ast::StmtFunctionDef>()) {
      add_docstring(function->body, ranges);
      add_definition_docstrings(function->body, ranges);
    } else if (const auto* class_def = stmt.as<ast::StmtClassDef>()) {
      add_docstring(class_def->body, ranges);
      add_definition_docstrings(class_def->body, ranges);
    } else if (const auto* if_stmt = stmt.as<ast::StmtIf>()) {
      add_definition_docstrings(if_stmt->body, ranges);
      for (const ast::ElifElseClause& clause : if_stmt->elif_else_clauses) add_definition_docstrings(clause.body, ranges);
    } else if (const auto* for_stmt = stmt.as<ast::StmtFor>()) {
      add_definition_docstrings(for_stmt->body, ranges);
      add_definition_docstrings(for_stmt->orelse, ranges);
    } else if (const auto* while_stmt = stmt.as<ast::StmtWhile>()) {
      add_definition_docstrings(while_stmt->body, ranges);
      add_definition_docstrings(while_stmt->orelse, ranges);
    } else if (const auto* with = stmt.as<ast::StmtWith>()) {
      add_definition_docstrings(with->body, ranges);
    } else if (const auto* try_stmt = stmt.as<ast::StmtTry>()) {
      add_definition_docstrings(try_stmt->body, ranges);
      for (const ast::ExceptHandler& handler : try_stmt->handlers) add_definition_docstrings(handler.body, ranges);
      add_definition_docstrings(try_stmt->orelse, ranges);
      add_definition_docstrings(try_stmt->finalbody, ranges);
    } else if (const auto* match = stmt.as<ast::StmtMatch>()) {
      for (const ast::MatchCase& match_case : match->cases) add_definition_docstrings(match_case.body, ranges);
    }
  }
}

}  // namespace

void add_docstring_ranges(const ast::NodeList<ast::Stmt>& body, std::vector<ast::Range>& ranges) {
  add_docstring(body, ranges);
  add_definition_docstrings(body, ranges);
}

CodeBytes measure_code_bytes(const std::vector<ast::Token>& tokens, const std::vector<ast::Range>& excluded,
                             const std::vector<ast::Range>& removed) {
  CodeBytes bytes;
  size_t at_excluded = 0, at_removed = 0;
  for (const ast::Token& token : tokens) {
    // Excluded tokens are skipped before either sum, so `removed` can never exceed `total`.
    if (is_layout(token.kind) || inside(token.range, excluded, at_excluded)) continue;
    // Ranges are half-open: a token at 4..7 adds 3 bytes. Blank space between tokens is never
    // added.
    uint64_t size = token.range.end - token.range.start;
    bytes.total += size;
    if (inside(token.range, removed, at_removed)) bytes.removed += size;
  }
  return bytes;
}

}  // namespace vorn::treeshake
