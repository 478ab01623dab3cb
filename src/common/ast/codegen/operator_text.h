/*
 * Maps operator enumerators to their Python spelling, with one overload per enum so that the
 * argument type selects the table. The results are views of string literals, so they stay valid
 * for the whole program and cost no allocation. Binary and comparison operators come without
 * surrounding spaces, which the caller has to supply.
 */
#pragma once

// Operators as written in source.

#include <string_view>

#include "common/ast/syntax/operators.h"

namespace vorn::ast {

inline std::string_view operator_text(Operator op) {
  switch (op) {
    case Operator::Add: return "+";
    case Operator::Sub: return "-";
    case Operator::Mult: return "*";
    case Operator::MatMult: return "@";
    case Operator::Div: return "/";
    case Operator::Mod: return "%";
    case Operator::Pow: return "**";
    case Operator::LShift: return "<<";
    case Operator::RShift: return ">>";
    case Operator::BitOr: return "|";
    case Operator::BitXor: return "^";
    case Operator::BitAnd: return "&";
    case Operator::FloorDiv: return "//";
  }
  // Reached only if `op` holds a value outside the cases above. Leaving out `default` lets
  // compilers warn when a new enumerator has no case.
  return "?";
}

inline std::string_view operator_text(CmpOperator op) {
  switch (op) {
    case CmpOperator::Eq: return "==";
    case CmpOperator::NotEq: return "!=";
    case CmpOperator::Lt: return "<";
    case CmpOperator::LtE: return "<=";
    case CmpOperator::Gt: return ">";
    case CmpOperator::GtE: return ">=";
    case CmpOperator::Is: return "is";
    // One operator of two words; the inner space is part of its text.
    case CmpOperator::IsNot: return "is not";
    case CmpOperator::In: return "in";
    case CmpOperator::NotIn: return "not in";
  }
  return "?";
}

// With the space that must follow `not`.
inline std::string_view operator_text(UnaryOperator op) {
  switch (op) {
    case UnaryOperator::Invert: return "~";
    case UnaryOperator::Not: return "not ";
    case UnaryOperator::UAdd: return "+";
    case UnaryOperator::USub: return "-";
  }
  return "?";
}

}  // namespace vorn::ast
