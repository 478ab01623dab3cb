#pragma once

// Walkers of the parameter list of a function or lambda, and of one parameter.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"

namespace vorn::ast {

// For each element: its default first, then its parameter. A removed parameter takes
// its element with it, default included (already visited by then).
template <class T>
void offer_parameters_with_defaults(T& transformer, NodeList<ParameterWithDefault>& list) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    ParameterWithDefault& element = list[i];
    offer_optional(transformer, element.default_value);
    std::optional<Parameter> parameter = offer_to_hook(transformer, std::move(element.parameter));
    if (!parameter) continue;
    element.parameter = std::move(*parameter);
    if (kept != i) list[kept] = std::move(element);
    ++kept;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

template <class T>
std::optional<Parameters> walk_parameters(T& transformer, Parameters parameters) {
  offer_parameters_with_defaults(transformer, parameters.posonlyargs);
  offer_parameters_with_defaults(transformer, parameters.args);
  offer_optional(transformer, parameters.vararg);
  offer_parameters_with_defaults(transformer, parameters.kwonlyargs);
  offer_optional(transformer, parameters.kwarg);
  return parameters;
}

template <class T>
std::optional<Parameter> walk_parameter(T& transformer, Parameter parameter) {
  offer_optional(transformer, parameter.annotation);
  return parameter;
}

}  // namespace vorn::ast
