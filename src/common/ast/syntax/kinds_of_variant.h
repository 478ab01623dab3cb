#pragma once

// For the nodes whose kind is the index of their variant's alternative (Expr, Stmt): the
// enum of kinds and the variant are made from one list (expr_kinds.def, stmt_kinds.def),
// and each kind is checked to name its alternative.

#include <cstddef>
#include <type_traits>
#include <variant>

namespace vorn::ast {

// std::variant of every type but the first. A list made by one macro per entry gives
// `VariantOfRest<void, A, B>`: each entry brings its own comma, the `void` the start.
template <class First, class... Alternatives>
using VariantOfRest = std::variant<Alternatives...>;

// Whether `kind`'s alternative in Variant is Node.
template <class Variant, auto kind, class Node>
inline constexpr bool is_alternative_of_kind =
    std::is_same_v<std::variant_alternative_t<static_cast<size_t>(kind), Variant>, Node>;

}  // namespace vorn::ast
