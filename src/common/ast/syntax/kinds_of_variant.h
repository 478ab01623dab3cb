#pragma once

// What the kinds of a node with a variant (Expr, Stmt) are made with and checked by: the
// kind of a node is its alternative's index, so the kinds' enum and the variant's
// alternatives are made from one list (expr_kinds.def, stmt_kinds.def) and checked here.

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
