// Assignment, deletion and loop targets: an expression parsed as usual, then checked to be
// something that can be bound (or deleted) and given its Store or Del context.

#include "common/ast/parser/parser_state.h"

namespace vorn::ast {

namespace {

// What CPython calls each kind of expression in its target messages.
const char* expression_name(const Expr& expr) {
  // A kind without a case of its own falls through to the general "expression" below the switch.
  switch (expr.kind()) {
    case ExprKind::Attribute: return "attribute";
    case ExprKind::Subscript: return "subscript";
    case ExprKind::Starred: return "starred";
    case ExprKind::Name: return "name";
    case ExprKind::List: return "list";
    case ExprKind::Tuple: return "tuple";
    case ExprKind::Lambda: return "lambda";
    case ExprKind::Call: return "function call";
    case ExprKind::BoolOp:
    case ExprKind::BinOp:
    case ExprKind::UnaryOp: return "expression";
    case ExprKind::GeneratorExp: return "generator expression";
    case ExprKind::Yield:
    case ExprKind::YieldFrom: return "yield expression";
    case ExprKind::Await: return "await expression";
    case ExprKind::ListComp: return "list comprehension";
    case ExprKind::SetComp: return "set comprehension";
    case ExprKind::DictComp: return "dict comprehension";
    case ExprKind::Dict: return "dict literal";
    case ExprKind::Set: return "set display";
    case ExprKind::FString: return "f-string expression";
    case ExprKind::TString: return "t-string expression";
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::NumberLiteral: return "literal";
    case ExprKind::BooleanLiteral: return expr.as<ExprBooleanLiteral>()->value ? "True" : "False";
    case ExprKind::NoneLiteral: return "None";
    case ExprKind::EllipsisLiteral: return "ellipsis";
    case ExprKind::Compare: return "comparison";
    case ExprKind::IfExp: return "conditional expression";
    case ExprKind::NamedExpr: return "named expression";
    case ExprKind::Slice: return "slice";
  }
  return "expression";
}

}  // namespace

void Parser::fail_target(const Expr& expr, TargetUse use) {
  std::string name = expression_name(expr);
  switch (use) {
    // The cases have no break: each one relies on fail not returning, otherwise control would run
    // on into the next message.
    case TargetUse::Assign:
      fail("cannot assign to " + name, expr.range());
    case TargetUse::For:
    case TargetUse::With:
      fail("cannot assign to " + name, expr.range());
    case TargetUse::AugAssign:
      fail("'" + name + "' is an illegal expression for augmented assignment", expr.range());
    case TargetUse::Annotated:
      // Tuples and lists get their own wording because a check on annotated targets turns them
      // away as a whole, without looking at their elements.
      if (expr.is<ExprTuple>()) fail("only single target (not tuple) can be annotated", expr.range());
      if (expr.is<ExprList>()) fail("only single target (not list) can be annotated", expr.range());
      fail("illegal target for annotation", expr.range());
    case TargetUse::Delete:
      fail("cannot delete " + name, expr.range());
    case TargetUse::NamedExpr:
      fail("cannot use assignment expressions with " + name, expr.range());
  }
  fail("invalid syntax", expr.range());
}

// Walks the target in place, setting the context on each node that can be bound and descending
// into starred values, tuples and lists. A node that does not fit breaks out of the switch to the
// error code at the end.
void Parser::check_target(Expr& expr, TargetUse use, bool top_level) {
  ExprContext ctx = use == TargetUse::Delete ? ExprContext::Del : ExprContext::Store;
  // Unpacking makes sense for plain assignment, loops, with and del, but not for "(a, b) += 1",
  // "(a, b): int" or ":=".
  bool sequences_allowed = use != TargetUse::AugAssign && use != TargetUse::Annotated && use != TargetUse::NamedExpr;
  switch (expr.kind()) {
    case ExprKind::Name:
      expr.as<ExprName>()->ctx = ctx;
      return;
    case ExprKind::Attribute:
      // A named expression binds plain names only, so "(a.b := 1)" is rejected.
      if (use == TargetUse::NamedExpr) break;
      // Only the outer node changes context: in "a.b = 1" the object a is still read, so its own
      // context is left alone.
      expr.as<ExprAttribute>()->ctx = ctx;
      return;
    case ExprKind::Subscript:
      if (use == TargetUse::NamedExpr) break;
      expr.as<ExprSubscript>()->ctx = ctx;
      return;
    case ExprKind::Starred: {
      if (use == TargetUse::Delete || !sequences_allowed) break;
      auto* starred = expr.as<ExprStarred>();
      starred->ctx = ctx;
      // Tested before the recursion, which would otherwise accept a star directly inside a star.
      if (starred->value->is<ExprStarred>()) fail("cannot use starred expression here", starred->value->range());
      check_target(*starred->value, use, false);
      return;
    }
    case ExprKind::Tuple:
      if (!sequences_allowed) break;
      expr.as<ExprTuple>()->ctx = ctx;
      // Nested targets such as "(a, [b, *c])" are handled by recursion, and an empty tuple passes
      // because there is nothing to check. Passing false for top_level keeps the '==' hint away
      // from elements.
      for (Expr& element : expr.as<ExprTuple>()->elts) check_target(element, use, false);
      return;
    case ExprKind::List:
      if (!sequences_allowed) break;
      expr.as<ExprList>()->ctx = ctx;
      for (Expr& element : expr.as<ExprList>()->elts) check_target(element, use, false);
      return;
    default:
      break;
  }
  // "f() = 1" gets the hint because a comparison was probably meant; "(f(), a) = 1" gets the plain
  // message, as the call is not at top level. "None = 1" and "True = 1" get the plain message too.
  if (use == TargetUse::Assign && top_level && !expr.is<ExprTuple>() && !expr.is<ExprList>() &&
      !expr.is<ExprBooleanLiteral>() && !expr.is<ExprNoneLiteral>()) {
    fail("cannot assign to " + std::string(expression_name(expr)) + " here. Maybe you meant '==' instead of '='?",
         expr.range());
  }
  fail_target(expr, use);
}

// star_targets of `for` loops and comprehensions: primaries (names, attributes,
// subscripts, bracketed target lists), optionally starred, separated by commas. They stop
// before `in`, which an expression would swallow as a comparison.
Expr Parser::parse_single_star_target() {
  if (!at(TokenKind::Star)) return parse_primary();
  uint32_t star = start();
  advance();
  // With a second star ruled out here, the recursive call below goes straight to parse_primary.
  if (at(TokenKind::Star)) fail_invalid_syntax();
  Expr value = parse_single_star_target();
  uint32_t end = previous_end();
  return ExprStarred{Range{star, end}, Box<Expr>(std::move(value)), ExprContext::Store};
}

// Parses all targets first and checks them afterwards in a single check_target call, which also
// sets the contexts. Without a comma the lone target is returned as it is, while "for x, in y"
// gives a tuple of one.
Expr Parser::parse_star_targets() {
  uint32_t targets_start = start();
  Expr first = parse_single_star_target();
  if (!at(TokenKind::Comma)) {
    check_target(first, TargetUse::For, false);
    return first;
  }
  NodeList<Expr> elts;
  elts.push_back(std::move(first));
  while (eat(TokenKind::Comma)) {
    // Allows a trailing comma: `in` cannot start an expression, so the loop ends there. The comma
    // is already consumed and therefore counts in the tuple's range.
    if (!at_expression_start()) break;
    parse_into(elts, &Parser::parse_single_star_target);
  }
  Expr tuple = ExprTuple{Range{targets_start, previous_end()}, std::move(elts), ExprContext::Store, false};
  // top_level affects only plain assignment, so its value makes no difference for a loop target.
  check_target(tuple, TargetUse::For, false);
  return tuple;
}

}  // namespace vorn::ast
