#pragma once

// Walkers of a call's argument list (also the bases and keywords of a class) and of
// one keyword argument.

#include <optional>
#include <utility>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"

namespace vorn::ast {

// Positional arguments and keywords are filtered independently of each other.
template <class T>
std::optional<Arguments> walk_arguments(T& transformer, Arguments arguments) {
  offer_each(transformer, arguments.args);
  offer_each(transformer, arguments.keywords);
  return arguments;
}

template <class T>
std::optional<Keyword> walk_keyword(T& transformer, Keyword keyword) {
  offer_required(transformer, *keyword.value, "Cannot remove value from keyword");
  return keyword;
}

}  // namespace vorn::ast
