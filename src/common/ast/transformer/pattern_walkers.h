#pragma once

// Walkers of `match` patterns, of a class pattern's argument list and of one keyword pattern.

#include <optional>
#include <utility>
#include <variant>

#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/child_offers.h"

namespace vorn::ast {

template <class T>
void walk_pattern_children(T& t, PatternMatchValue& node) {
  offer_required(t, *node.value, "Cannot remove value from value match pattern");
}

template <class T>
void walk_pattern_children(T& t, PatternMatchSequence& node) {
  offer_each(t, node.patterns);
}

// Keys and patterns are filtered independently, so their lists may end up of different lengths.
template <class T>
void walk_pattern_children(T& t, PatternMatchMapping& node) {
  offer_each(t, node.keys);
  offer_each(t, node.patterns);
}

template <class T>
void walk_pattern_children(T& t, PatternMatchClass& node) {
  offer_required(t, *node.cls, "Cannot remove cls from match class");
  offer_required(t, node.arguments, "Cannot remove pattern arguments");
}

// Without its pattern a `MatchAs` is a capture (or the wildcard when it has no name).
template <class T>
void walk_pattern_children(T& t, PatternMatchAs& node) {
  offer_optional(t, node.pattern);
}

template <class T>
void walk_pattern_children(T& t, PatternMatchOr& node) {
  offer_each(t, node.patterns);
}

template <class T> void walk_pattern_children(T&, PatternMatchSingleton&) {}
template <class T> void walk_pattern_children(T&, PatternMatchStar&) {}

template <class T>
std::optional<Pattern> walk_pattern(T& transformer, Pattern pattern) {
  std::visit([&transformer](auto& node) { walk_pattern_children(transformer, node); }, pattern.node);
  return pattern;
}

template <class T>
std::optional<PatternArguments> walk_pattern_arguments(T& transformer, PatternArguments arguments) {
  offer_each(transformer, arguments.patterns);
  offer_each(transformer, arguments.keywords);
  return arguments;
}

template <class T>
std::optional<PatternKeyword> walk_pattern_keyword(T& transformer, PatternKeyword keyword) {
  offer_required(transformer, *keyword.pattern, "Cannot remove pattern from pattern keyword");
  return keyword;
}

}  // namespace vorn::ast
