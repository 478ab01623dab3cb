#pragma once

// Expressions of the syntax tree, and the nodes that hang off them: parameter lists,
// call argument lists, keywords, comprehensions, and the parts of string values.
//
// Ownership: a node owns its children. A single child is a Box, an optional child an
// OptionalBox, a list a std::vector. Copying a node copies its whole subtree.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/ast/syntax/box.h"
#include "common/ast/syntax/kinds_of_variant.h"
#include "common/ast/syntax/operators.h"
#include "common/ast/syntax/range.h"

namespace vorn::ast {

struct Expr;

// ----- Parameters (Python's ast calls the list `arguments`) -----

struct Parameter {
  Range range;
  std::string name;
  OptionalBox<Expr> annotation;

  bool operator==(const Parameter&) const = default;
};

struct ParameterWithDefault {
  Range range;  // from the parameter's name to the end of its default, if any
  Parameter parameter;
  OptionalBox<Expr> default_value;

  bool operator==(const ParameterWithDefault&) const = default;
};

struct Parameters {
  Range range;
  NodeList<ParameterWithDefault> posonlyargs;
  NodeList<ParameterWithDefault> args;
  OptionalBox<Parameter> vararg;
  NodeList<ParameterWithDefault> kwonlyargs;
  OptionalBox<Parameter> kwarg;

  bool operator==(const Parameters&) const = default;
};

// ----- Call arguments -----

struct Keyword {
  Range range;
  std::optional<std::string> arg;  // absent for `**value`
  Box<Expr> value;

  bool operator==(const Keyword&) const = default;
};

// The argument list of a call, or the bases and keywords of a class definition.
struct Arguments {
  Range range;  // the parentheses included
  NodeList<Expr> args;
  NodeList<Keyword> keywords;

  bool operator==(const Arguments&) const = default;
};

struct Comprehension {
  Range range;
  Box<Expr> target;
  Box<Expr> iter;
  NodeList<Expr> ifs;
  bool is_async = false;

  bool operator==(const Comprehension&) const = default;
};

// ----- String values -----

enum class Quote : uint8_t { Single, Double };

struct StringFlags {
  Quote quote = Quote::Double;
  bool triple_quoted = false;
  bool raw = false;
  bool unicode = false;  // the `u` prefix of a plain string literal

  bool operator==(const StringFlags&) const = default;
};

// A plain string literal. `value` is the string's value: UTF-8, with lone surrogates
// (which Python strings may hold) encoded as three-byte sequences.
struct StringLiteral {
  Range range;
  std::string value;
  StringFlags flags;

  bool operator==(const StringLiteral&) const = default;
};

// A bytes literal; `value` holds the raw bytes.
struct BytesLiteral {
  Range range;
  std::string value;
  StringFlags flags;

  bool operator==(const BytesLiteral&) const = default;
};

struct InterpolatedStringElement;

// The text of an f-string replacement field written with `=` (`f"{x = }"`): the
// whitespace and `=` around the expression, printed again as written.
struct DebugText {
  std::string leading;
  std::string trailing;

  bool operator==(const DebugText&) const = default;
};

enum class ConversionFlag : uint8_t { None, Str, Repr, Ascii };

struct InterpolatedStringFormatSpec {
  Range range;
  NodeList<InterpolatedStringElement> elements;

  bool operator==(const InterpolatedStringFormatSpec&) const = default;
};

struct InterpolatedStringLiteralElement {
  Range range;
  std::string value;

  bool operator==(const InterpolatedStringLiteralElement&) const = default;
};

struct InterpolationElement {
  Range range;  // the braces included
  Box<Expr> expression;
  std::optional<DebugText> debug_text;
  ConversionFlag conversion = ConversionFlag::None;
  OptionalBox<InterpolatedStringFormatSpec> format_spec;

  bool operator==(const InterpolationElement&) const = default;
};

struct InterpolatedStringElement {
  std::variant<InterpolatedStringLiteralElement, InterpolationElement> node;

  bool is_literal() const { return node.index() == 0; }
  bool operator==(const InterpolatedStringElement&) const = default;
};

struct FStringPart {
  Range range;
  NodeList<InterpolatedStringElement> elements;
  StringFlags flags;

  bool operator==(const FStringPart&) const = default;
};

struct TStringPart {
  Range range;
  NodeList<InterpolatedStringElement> elements;
  StringFlags flags;

  bool operator==(const TStringPart&) const = default;
};

// One part of an f-string value: a plain string literal written beside an f-string,
// or an f-string.
struct FStringValuePart {
  std::variant<StringLiteral, FStringPart> node;

  bool is_literal() const { return node.index() == 0; }
  bool operator==(const FStringValuePart&) const = default;
};

// The value of a string, bytes, f-string or t-string expression: one part, or the
// concatenation of two or more parts written one after the other.
template <class Part>
class StringValue {
 public:
  static StringValue single(Part part) {
    StringValue value;
    value.parts_.push_back(std::move(part));
    return value;
  }
  static StringValue concatenated(NodeList<Part> parts) {
    StringValue value;
    value.parts_ = std::move(parts);
    return value;
  }

  bool is_concatenated() const { return parts_.size() > 1; }
  const NodeList<Part>& parts() const { return parts_; }
  NodeList<Part>& parts() { return parts_; }

  bool operator==(const StringValue&) const = default;

 private:
  NodeList<Part> parts_;
};

using StringLiteralValue = StringValue<StringLiteral>;
using BytesLiteralValue = StringValue<BytesLiteral>;
using FStringValue = StringValue<FStringValuePart>;
using TStringValue = StringValue<TStringPart>;

// ----- Expressions -----

struct ExprBoolOp { Range range; BoolOperator op; NodeList<Expr> values; bool operator==(const ExprBoolOp&) const = default; };
struct ExprNamedExpr { Range range; Box<Expr> target; Box<Expr> value; bool operator==(const ExprNamedExpr&) const = default; };
struct ExprBinOp { Range range; Box<Expr> left; Operator op; Box<Expr> right; bool operator==(const ExprBinOp&) const = default; };
struct ExprUnaryOp { Range range; UnaryOperator op; Box<Expr> operand; bool operator==(const ExprUnaryOp&) const = default; };
struct ExprLambda { Range range; OptionalBox<Parameters> parameters; Box<Expr> body; bool operator==(const ExprLambda&) const = default; };
struct ExprIfExp { Range range; Box<Expr> test; Box<Expr> body; Box<Expr> orelse; bool operator==(const ExprIfExp&) const = default; };

// An item of a dict display; without a key it is the `**` unpacking of its value.
struct DictItem {
  OptionalBox<Expr> key;
  Box<Expr> value;
  bool operator==(const DictItem&) const = default;
};

struct ExprDict { Range range; NodeList<DictItem> items; bool operator==(const ExprDict&) const = default; };
struct ExprSet { Range range; NodeList<Expr> elts; bool operator==(const ExprSet&) const = default; };
struct ExprListComp { Range range; Box<Expr> elt; NodeList<Comprehension> generators; bool operator==(const ExprListComp&) const = default; };
struct ExprSetComp { Range range; Box<Expr> elt; NodeList<Comprehension> generators; bool operator==(const ExprSetComp&) const = default; };
struct ExprDictComp { Range range; Box<Expr> key; Box<Expr> value; NodeList<Comprehension> generators; bool operator==(const ExprDictComp&) const = default; };
// `parenthesized` is false for a generator expression that is the sole argument of a
// call and shares the call's parentheses.
struct ExprGeneratorExp { Range range; Box<Expr> elt; NodeList<Comprehension> generators; bool parenthesized = true; bool operator==(const ExprGeneratorExp&) const = default; };
struct ExprAwait { Range range; Box<Expr> value; bool operator==(const ExprAwait&) const = default; };
struct ExprYield { Range range; OptionalBox<Expr> value; bool operator==(const ExprYield&) const = default; };
struct ExprYieldFrom { Range range; Box<Expr> value; bool operator==(const ExprYieldFrom&) const = default; };
struct ExprCompare { Range range; Box<Expr> left; NodeList<CmpOperator> ops; NodeList<Expr> comparators; bool operator==(const ExprCompare&) const = default; };
struct ExprCall { Range range; Box<Expr> func; Arguments arguments; bool operator==(const ExprCall&) const = default; };
struct ExprFString { Range range; FStringValue value; bool operator==(const ExprFString&) const = default; };
struct ExprTString { Range range; TStringValue value; bool operator==(const ExprTString&) const = default; };
struct ExprStringLiteral { Range range; StringLiteralValue value; bool operator==(const ExprStringLiteral&) const = default; };
struct ExprBytesLiteral { Range range; BytesLiteralValue value; bool operator==(const ExprBytesLiteral&) const = default; };

enum class NumberKind : uint8_t { Int, Float, Complex };
// A number is kept as written (underscores, base prefix and exponent included).
struct ExprNumberLiteral { Range range; std::string text; NumberKind kind = NumberKind::Int; bool operator==(const ExprNumberLiteral&) const = default; };
struct ExprBooleanLiteral { Range range; bool value = false; bool operator==(const ExprBooleanLiteral&) const = default; };
struct ExprNoneLiteral { Range range; bool operator==(const ExprNoneLiteral&) const = default; };
struct ExprEllipsisLiteral { Range range; bool operator==(const ExprEllipsisLiteral&) const = default; };
struct ExprAttribute { Range range; Box<Expr> value; std::string attr; ExprContext ctx = ExprContext::Load; bool operator==(const ExprAttribute&) const = default; };
struct ExprSubscript { Range range; Box<Expr> value; Box<Expr> slice; ExprContext ctx = ExprContext::Load; bool operator==(const ExprSubscript&) const = default; };
struct ExprStarred { Range range; Box<Expr> value; ExprContext ctx = ExprContext::Load; bool operator==(const ExprStarred&) const = default; };
struct ExprName { Range range; std::string id; ExprContext ctx = ExprContext::Load; bool operator==(const ExprName&) const = default; };
struct ExprList { Range range; NodeList<Expr> elts; ExprContext ctx = ExprContext::Load; bool operator==(const ExprList&) const = default; };
struct ExprTuple { Range range; NodeList<Expr> elts; ExprContext ctx = ExprContext::Load; bool parenthesized = true; bool operator==(const ExprTuple&) const = default; };
struct ExprSlice { Range range; OptionalBox<Expr> lower; OptionalBox<Expr> upper; OptionalBox<Expr> step; bool operator==(const ExprSlice&) const = default; };

// The kinds in the order of Expr's alternatives, so that `switch (expr.kind())` is
// checked for exhaustiveness by the compiler.
enum class ExprKind : uint8_t {
#define EXPR_KIND(kind) kind,
#include "common/ast/syntax/expr_kinds.def"
};

struct Expr {
  using Node = VariantOfRest<void
#define EXPR_KIND(kind) , Expr##kind
#include "common/ast/syntax/expr_kinds.def"
                             >;
  Node node;

  // From any of its kinds (a Deferred Expr converts to Expr itself instead).
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Expr> && std::is_constructible_v<Node, T>)
  Expr(T&& value) : node(std::forward<T>(value)) {}

  ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
  Range range() const {
    return std::visit([](const auto& n) { return n.range; }, node);
  }
  Range& range_mut() {
    return std::visit([](auto& n) -> Range& { return n.range; }, node);
  }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }

  bool operator==(const Expr&) const = default;
};

// kind() is the alternative's index.
#define EXPR_KIND(kind) static_assert(is_alternative_of_kind<Expr::Node, ExprKind::kind, Expr##kind>);
#include "common/ast/syntax/expr_kinds.def"

}  // namespace vorn::ast
