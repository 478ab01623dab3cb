#pragma once

// Walkers of string values. Plain string and bytes literals have nothing to offer; an
// f-string or t-string value is walked part by part, each part and each of its elements
// as a copy, and the expression's value is chosen only once all parts have been offered,
// so that the incoming value can still be used when no part is left.

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"
#include "common/errors/fatal_error.h"

namespace vorn::ast {

// Rebuilds a string or bytes literal value from copies of its parts, in its shape.
template <class Part>
void rebuild_literal_value(StringValue<Part>& value) {
  NodeList<Part> copies = value.parts();
  if (copies.size() == 1) {
    value = StringValue<Part>::single(std::move(copies.front()));
  } else {
    value = StringValue<Part>::concatenated(std::move(copies));
  }
}

// Two or more parts make a concatenated value, one a single-part value. With none left
// the incoming value stays as it was, unvisited.
template <class Part>
void replace_parts_unless_none_left(StringValue<Part>& value, NodeList<Part> new_parts) {
  if (new_parts.size() >= 2) {
    value = StringValue<Part>::concatenated(std::move(new_parts));
  } else if (new_parts.size() == 1) {
    value = StringValue<Part>::single(std::move(new_parts.front()));
  }
}

// Literal parts are copied as they are; each f-string part is copied and the copy offered
// to `visit_f_string`.
template <class T>
void walk_f_string_value(T& transformer, FStringValue& value) {
  NodeList<FStringValuePart> new_parts;
  new_parts.reserve(value.parts().size());
  for (const FStringValuePart& part : value.parts()) {
    if (part.is_literal()) {
      new_parts.push_back(part);
      continue;
    }
    std::optional<FStringPart> result = offer_to_hook(transformer, FStringPart(std::get<FStringPart>(part.node)));
    if (result) new_parts.push_back(FStringValuePart{std::move(*result)});
  }
  // A lone plain literal cannot be an f-string's value.
  if (new_parts.size() == 1 && new_parts.front().is_literal()) fail("Expected f-string");
  replace_parts_unless_none_left(value, std::move(new_parts));
}

// A t-string value has no literal parts: each part is copied and offered to `visit_t_string`.
template <class T>
void walk_t_string_value(T& transformer, TStringValue& value) {
  replace_parts_unless_none_left(value, offer_copies(transformer, value.parts()));
}

template <class T>
std::optional<FStringPart> walk_f_string(T& transformer, FStringPart part) {
  part.elements = offer_copies(transformer, part.elements);
  return part;
}

template <class T>
std::optional<TStringPart> walk_t_string(T& transformer, TStringPart part) {
  part.elements = offer_copies(transformer, part.elements);
  return part;
}

// A literal element has nothing to offer. An interpolation offers its expression, then
// copies of its format spec's elements; the format spec stays even if it loses every
// element.
template <class T>
std::optional<InterpolatedStringElement> walk_interpolated_string_element(T& transformer,
                                                                          InterpolatedStringElement element) {
  if (auto* interpolation = std::get_if<InterpolationElement>(&element.node)) {
    offer_required(transformer, *interpolation->expression,
                   "Cannot remove expression from f-string element expression");
    if (interpolation->format_spec) {
      NodeList<InterpolatedStringElement>& spec_elements = interpolation->format_spec->elements;
      spec_elements = offer_copies(transformer, spec_elements);
    }
  }
  return element;
}

}  // namespace vorn::ast
