#pragma once

#include <cstdint>

namespace vorn::ast {

enum class BoolOperator : uint8_t { And, Or };

enum class Operator : uint8_t {
  Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv,
};

enum class UnaryOperator : uint8_t { Invert, Not, UAdd, USub };

enum class CmpOperator : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

// Whether an expression is read, assigned or deleted (as Python's ast records it).
enum class ExprContext : uint8_t { Load, Store, Del };

}  // namespace vorn::ast
