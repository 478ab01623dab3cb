/*
 * Models Python's match patterns as a recursive value tree. Each pattern form is a plain struct
 * with its own range, and Pattern wraps them all in one variant; nested patterns hang off the
 * structs through Box, OptionalBox or NodeList. Code that handles a pattern asks kind(), or probes
 * with is() and as(), then reads the fields of the struct it finds.
 */
#pragma once

// Patterns of `match` statements.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/ast/syntax/expr.h"

namespace vorn::ast {

struct Pattern;

struct PatternKeyword {
  Range range;
  std::string attr;
  Box<Pattern> pattern;

  bool operator==(const PatternKeyword&) const = default;
};

// The argument list of a class pattern: positional patterns, then keyword patterns.
struct PatternArguments {
  Range range;  // the parentheses included
  NodeList<Pattern> patterns;
  NodeList<PatternKeyword> keywords;

  bool operator==(const PatternArguments&) const = default;
};

enum class Singleton : uint8_t { None, True, False };

struct PatternMatchValue { Range range; Box<Expr> value; bool operator==(const PatternMatchValue&) const = default; };
struct PatternMatchSingleton { Range range; Singleton value = Singleton::None; bool operator==(const PatternMatchSingleton&) const = default; };
struct PatternMatchSequence { Range range; NodeList<Pattern> patterns; bool operator==(const PatternMatchSequence&) const = default; };
// In a parsed pattern keys[i] belongs to patterns[i]: `{"k": x, **others}` has one key, one
// pattern and rest "others". The tree walker filters the two lists separately, so compare their
// lengths before pairing them after a walk.
struct PatternMatchMapping { Range range; NodeList<Expr> keys; NodeList<Pattern> patterns; std::optional<std::string> rest; bool operator==(const PatternMatchMapping&) const = default; };
struct PatternMatchClass { Range range; Box<Expr> cls; PatternArguments arguments; bool operator==(const PatternMatchClass&) const = default; };
// The name is absent for `*_`, which binds nothing.
struct PatternMatchStar { Range range; std::optional<std::string> name; bool operator==(const PatternMatchStar&) const = default; };
// Without pattern and name it is the wildcard `_`; without pattern, a capture.
struct PatternMatchAs { Range range; OptionalBox<Pattern> pattern; std::optional<std::string> name; bool operator==(const PatternMatchAs&) const = default; };
struct PatternMatchOr { Range range; NodeList<Pattern> patterns; bool operator==(const PatternMatchOr&) const = default; };

// Must keep the order of the alternatives in Pattern::Node, because kind() casts the variant's
// index: PatternMatchClass is alternative 4, so MatchClass has to be enumerator 4.
enum class PatternKind : uint8_t {
  MatchValue, MatchSingleton, MatchSequence, MatchMapping, MatchClass, MatchStar, MatchAs, MatchOr,
};

struct Pattern {
  using Node = std::variant<PatternMatchValue, PatternMatchSingleton, PatternMatchSequence,
                            PatternMatchMapping, PatternMatchClass, PatternMatchStar,
                            PatternMatchAs, PatternMatchOr>;
  Node node;

  // From any of its kinds (a Deferred Pattern converts to Pattern itself instead).
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Pattern> && std::is_constructible_v<Node, T>)
  Pattern(T&& value) : node(std::forward<T>(value)) {}

  PatternKind kind() const { return static_cast<PatternKind>(node.index()); }
  Range range() const {
    return std::visit([](const auto& n) { return n.range; }, node);
  }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  // Null when the node holds another kind. The pointer goes into this Pattern and dangles once
  // node is given a different kind.
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }

  // Ranges count too: the same pattern text at bytes 5 to 6 and at 20 to 21 compares unequal.
  bool operator==(const Pattern&) const = default;
};

}  // namespace vorn::ast
