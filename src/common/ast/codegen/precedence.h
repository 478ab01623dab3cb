#pragma once

// How tightly expressions bind, loosest first. An expression printed where a tighter
// level is required gets parentheses. Python's grammar is not a total order at the
// loose end: `yield` and bare tuples are allowed where `:=` is not and the reverse, so
// `NamedExpr` is a level of its own that a walrus matches exactly (see needs_parentheses).

#include <cstdint>

#include "common/ast/syntax/operators.h"

namespace vorn::ast {

enum class Precedence : uint8_t {
  Yield,      // yield_expr or star_expressions: right of `=`, an expression statement
  Tuple,      // star_expressions: `return`, `for ... in`, a `yield` value
  NamedExpr,  // named_expression: `if`/`while` tests, call arguments, list items
  Test,       // expression: lambda, conditional expression
  Or,
  And,
  Not,
  Compare,
  BitOr,
  BitXor,
  BitAnd,
  Shift,
  Arith,
  Term,
  Factor,  // unary + - ~
  Power,
  Await,
  Atom,  // primaries: the value of an attribute, subscript or call
};

inline Precedence next_tighter(Precedence level) {
  return static_cast<Precedence>(static_cast<uint8_t>(level) + 1);
}

inline Precedence precedence_of(Operator op) {
  switch (op) {
    case Operator::Add:
    case Operator::Sub: return Precedence::Arith;
    case Operator::Mult:
    case Operator::MatMult:
    case Operator::Div:
    case Operator::Mod:
    case Operator::FloorDiv: return Precedence::Term;
    case Operator::Pow: return Precedence::Power;
    case Operator::LShift:
    case Operator::RShift: return Precedence::Shift;
    case Operator::BitOr: return Precedence::BitOr;
    case Operator::BitXor: return Precedence::BitXor;
    case Operator::BitAnd: return Precedence::BitAnd;
  }
  return Precedence::Atom;
}

}  // namespace vorn::ast
