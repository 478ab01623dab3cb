/*
 * Builds syntax trees from nested function calls and records how a walk passes over them. The
 * builders take finished child nodes by value and move them into the parent. New nodes draw their
 * ranges from one counter, so two trees built alike still differ in their ranges, and an expected
 * tree is best made by copying the input and editing the copy. RecordingTransformer turns each
 * node that reaches one of its hooks into a text label, logs it, and then drops the node or hands
 * it to its walker, which comes back through the hooks for the children. The same labels serve
 * `log` and `remove`.
 */
#pragma once

// Shared by the transformer tests: compact builders of syntax trees, and a transformer
// that logs every hook call and removes the nodes it is told to.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/ast/parse_python_source.h"
#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/transformer.h"

namespace vorn::ast::testing {

// The statements of `source`; a parse error fails the calling test.
inline NodeList<Stmt> parse(std::string_view source) {
  auto parsed = parse_python_source(source);
  if (!parsed) {
    // ADD_FAILURE marks the test as failed but does not leave it, and FAIL cannot be used in a
    // function that returns a value. The caller therefore runs on with an empty list and must
    // check its size before it indexes a statement.
    ADD_FAILURE() << "does not parse: " << source << "\n" << parsed.error().debug_rendering();
    return {};
  }
  return std::move(parsed.value());
}

// Every node built here gets its own range, so that a walk that loses a range shows.
inline uint32_t next_offset = 0;
// The step of 2 leaves a gap between ranges: the first call gives 2 to 3, the next 4 to 5. A range
// here works as an identity and not as a source position, so a parent's range does not enclose
// those of its children.
inline Range R() {
  next_offset += 2;
  return Range{next_offset, next_offset + 1};
}

// Braced initialisers are evaluated left to right, and node arguments already have their ranges
// when the parent calls R(). From a fresh counter, expr_stmt(num("1")) gives the number 2 to 3 and
// the statement 4 to 5.
inline Expr name(std::string id, ExprContext ctx = ExprContext::Load) { return ExprName{R(), std::move(id), ctx}; }
inline Expr num(std::string text) { return ExprNumberLiteral{R(), std::move(text), NumberKind::Int}; }
inline Stmt expr_stmt(Expr value) { return StmtExpr{R(), std::move(value)}; }
// The name gives each body a label of its own in the log, since the statement around it is only
// logged as `stmt Expr`.
inline NodeList<Stmt> body_of(std::string expression_name) { return {expr_stmt(name(std::move(expression_name)))}; }
inline Parameter param(std::string id, OptionalBox<Expr> annotation = {}) { return Parameter{R(), std::move(id), std::move(annotation)}; }
// The annotation goes to the inner Parameter and the default to the outer node. The outer R() runs
// before param(), so here the outer node has the lower range.
inline ParameterWithDefault param_with_default(std::string id, OptionalBox<Expr> default_value = {}, OptionalBox<Expr> annotation = {}) {
  return ParameterWithDefault{R(), param(std::move(id), std::move(annotation)), std::move(default_value)};
}
inline Comprehension comprehension(Expr target, Expr iter, NodeList<Expr> ifs = {}) {
  return Comprehension{R(), std::move(target), std::move(iter), std::move(ifs), false};
}
// Passing std::nullopt as `arg` builds the unnamed form, which the recorder labels `keyword **`.
inline Keyword keyword(std::optional<std::string> arg, Expr value) { return Keyword{R(), std::move(arg), std::move(value)}; }
inline Alias alias(std::string id, std::optional<std::string> asname = {}) { return Alias{R(), std::move(id), std::move(asname)}; }
inline Pattern capture(std::string id) { return PatternMatchAs{R(), {}, std::move(id)}; }
inline Pattern match_value(Expr value) { return PatternMatchValue{R(), std::move(value)}; }

// ----- strings -----

inline StringLiteral string_part(std::string value) { return StringLiteral{R(), std::move(value), {}}; }
// Exactly one part gives the single shape; any other count, zero included, goes through
// concatenated(). The parts take their ranges before the expression that holds them.
inline Expr string_literal(std::vector<std::string> parts) {
  NodeList<StringLiteral> literals;
  for (auto& part : parts) literals.push_back(string_part(std::move(part)));
  if (literals.size() == 1) return ExprStringLiteral{R(), StringLiteralValue::single(std::move(literals.front()))};
  return ExprStringLiteral{R(), StringLiteralValue::concatenated(std::move(literals))};
}
inline Expr bytes_literal(std::vector<std::string> parts) {
  NodeList<BytesLiteral> literals;
  for (auto& part : parts) literals.push_back(BytesLiteral{R(), std::move(part), {}});
  if (literals.size() == 1) return ExprBytesLiteral{R(), BytesLiteralValue::single(std::move(literals.front()))};
  return ExprBytesLiteral{R(), BytesLiteralValue::concatenated(std::move(literals))};
}

using Elements = NodeList<InterpolatedStringElement>;
inline InterpolatedStringElement text(std::string value) { return {InterpolatedStringLiteralElement{R(), std::move(value)}}; }
// Leaving out `format_spec` and passing an empty Elements are different trees: the first has no
// spec, the second has a spec with a range and no elements. A walk that removes all the elements
// of a spec is expected to end in the second form.
inline InterpolatedStringElement field(Expr expression, std::optional<Elements> format_spec = {}) {
  InterpolationElement element{R(), std::move(expression), {}, ConversionFlag::None, {}};
  if (format_spec) element.format_spec = InterpolatedStringFormatSpec{R(), std::move(*format_spec)};
  return {std::move(element)};
}
// f_part and literal_part share a return type so that one f_string() list can mix them, as in 'a'
// f'b'. t_part returns its own type, so a t_string() list cannot hold plain literals.
inline FStringValuePart f_part(Elements elements) { return {FStringPart{R(), std::move(elements), {}}}; }
inline FStringValuePart literal_part(std::string value) { return {string_part(std::move(value))}; }
inline TStringPart t_part(Elements elements) { return TStringPart{R(), std::move(elements), {}}; }
// The number of parts alone picks the shape, so f_string({f_part(...)}) is a single value and two
// parts make a concatenated one. Tests that check is_concatenated() after a removal rely on the
// input having started in the right shape.
template <class Part>
StringValue<Part> value_of(NodeList<Part> parts) {
  if (parts.size() == 1) return StringValue<Part>::single(std::move(parts.front()));
  return StringValue<Part>::concatenated(std::move(parts));
}
inline Expr f_string(NodeList<FStringValuePart> parts) { return ExprFString{R(), value_of(std::move(parts))}; }
inline Expr t_string(NodeList<TStringPart> parts) { return ExprTString{R(), value_of(std::move(parts))}; }

// ----- labels of hook calls -----

inline constexpr std::array<std::string_view, 24> kStmtKindNames = {
    "FunctionDef", "ClassDef", "Return", "Delete", "TypeAlias", "Assign", "AugAssign", "AnnAssign",
    "For", "While", "If", "With", "Match", "Raise", "Try", "Assert", "Import", "ImportFrom",
    "Global", "Nonlocal", "Expr", "Pass", "Break", "Continue"};
// Indexed by the numeric value of kind(), so the order must follow that enum; an entry out of
// place gives wrong labels without a compile error. `Name` and `NumberLiteral` are not read by
// label_of(), but they must stay to keep the later entries in position.
inline constexpr std::array<std::string_view, 32> kExprKindNames = {
    "BoolOp", "NamedExpr", "BinOp", "UnaryOp", "Lambda", "IfExp", "Dict", "Set", "ListComp",
    "SetComp", "DictComp", "GeneratorExp", "Await", "Yield", "YieldFrom", "Compare", "Call",
    "FString", "TString", "StringLiteral", "BytesLiteral", "NumberLiteral", "BooleanLiteral",
    "NoneLiteral", "EllipsisLiteral", "Attribute", "Subscript", "Starred", "Name", "List", "Tuple",
    "Slice"};
inline constexpr std::array<std::string_view, 8> kPatternKindNames = {
    "MatchValue", "MatchSingleton", "MatchSequence", "MatchMapping", "MatchClass", "MatchStar",
    "MatchAs", "MatchOr"};

// A name is logged as itself and a number as its text; other expressions by kind.
inline std::string label_of(const Expr& expr) {
  // Expression labels carry no prefix, so `x` in `remove` drops the name itself, while `field x`
  // drops the whole replacement field around it.
  if (auto* n = expr.as<ExprName>()) return n->id;
  if (auto* n = expr.as<ExprNumberLiteral>()) return n->text;
  return std::string(kExprKindNames[static_cast<size_t>(expr.kind())]);
}
// The leading space is part of the result, so that "f_string" + first_text(...) gives `f_string a`
// for a part that starts with the text a. A part that is empty or starts with a field adds
// nothing, and all such parts share the bare label.
inline std::string first_text(const Elements& elements) {
  if (!elements.empty() && elements.front().is_literal()) {
    return " " + std::get<InterpolatedStringLiteralElement>(elements.front().node).value;
  }
  return "";
}
// The generic lambda must compile for every alternative of the variant, so each kind of type
// parameter needs a `name` of the same type.
inline std::string label_of(const TypeParam& node) {
  return "type_param " + std::visit([](const auto& n) { return n.name; }, node.node);
}
// Only an as-pattern that has a name gets a suffix: capture("x") is labelled `pattern MatchAs x`,
// and one without a name is just `pattern MatchAs`.
inline std::string label_of(const Pattern& pattern) {
  std::string label = "pattern " + std::string(kPatternKindNames[static_cast<size_t>(pattern.kind())]);
  if (auto* as = pattern.as<PatternMatchAs>(); as && as->name) label += " " + *as->name;
  return label;
}

// Logs every hook call, removes the nodes whose label is in `remove` (without walking
// them), and walks every other node with the default walker.
struct RecordingTransformer : Transformer<RecordingTransformer> {
  // Nothing here clears the log, so entries pile up when one transformer is used for several
  // walks.
  std::vector<std::string> log;
  // Matched against the whole label, and every node with that label is removed, not just the
  // first. Tests may assign a new set between walks.
  std::set<std::string> remove;

  // Logs before walking, so a parent comes before its children, and a removed node is logged while
  // its children are not. With `t_string b` in `remove`, t'a' t'b' gives `t_string a, text a,
  // t_string b`, with no `text b`.
  template <class Node, class Walk>
  std::optional<Node> record(std::string label, Node node, Walk walk) {
    // Looked up before the next line moves `label` away.
    bool removed = remove.count(label) > 0;
    log.push_back(std::move(label));
    if (removed) return std::nullopt;
    return walk(*this, std::move(node));
  }

  std::string joined_log() const {
    std::string result;
    for (const auto& entry : log) result += (result.empty() ? "" : ", ") + entry;
    return result;
  }

// `label_expression` is pasted into the hook and must call the node `node`. It is evaluated in its
// own statement because argument order is unspecified, and `node` could otherwise be moved from
// before the label reads it. The lambda around `walker` lets it be an overloaded or template
// function, or a lambda itself. Commas in an argument must sit inside parentheses, as braces and
// angle brackets do not protect them.
#define VORN_RECORD(Node, hook, walker, label_expression)                                  \
  std::optional<Node> hook(Node node) {                                                     \
    std::string label = label_expression;                                                   \
    return record(std::move(label), std::move(node),                                        \
                  [](RecordingTransformer& t, Node n) { return walker(t, std::move(n)); }); \
  }
  // Labels without a detail, such as `decorator`, match all nodes of their kind when put in
  // `remove`. Aliases are returned as they are, with no walker. The element label tests
  // is_literal() first because std::get throws on the wrong alternative.
  VORN_RECORD(Stmt, visit_stmt, walk_stmt, "stmt " + std::string(kStmtKindNames[static_cast<size_t>(node.kind())]))
  VORN_RECORD(Decorator, visit_decorator, walk_decorator, "decorator")
  VORN_RECORD(ElifElseClause, visit_elif_else_clause, walk_elif_else_clause, "elif_else_clause")
  VORN_RECORD(ExceptHandler, visit_except_handler, walk_except_handler, "except_handler")
  VORN_RECORD(MatchCase, visit_match_case, walk_match_case, "match_case")
  VORN_RECORD(WithItem, visit_with_item, walk_with_item, "with_item")
  VORN_RECORD(TypeParams, visit_type_params, walk_type_params, "type_params")
  VORN_RECORD(TypeParam, visit_type_param, walk_type_param, label_of(node))
  VORN_RECORD(Parameters, visit_parameters, walk_parameters, "parameters")
  VORN_RECORD(Parameter, visit_parameter, walk_parameter, "parameter " + node.name)
  VORN_RECORD(Arguments, visit_arguments, walk_arguments, "arguments")
  VORN_RECORD(Keyword, visit_keyword, walk_keyword, "keyword " + node.arg.value_or("**"))
  VORN_RECORD(Alias, visit_alias, [](auto&, Alias a) { return std::optional<Alias>(std::move(a)); }, "alias " + node.name)
  VORN_RECORD(Expr, visit_expr, walk_expr, label_of(node))
  VORN_RECORD(Comprehension, visit_comprehension, walk_comprehension, "comprehension")
  VORN_RECORD(FStringPart, visit_f_string, walk_f_string, "f_string" + first_text(node.elements))
  VORN_RECORD(TStringPart, visit_t_string, walk_t_string, "t_string" + first_text(node.elements))
  VORN_RECORD(InterpolatedStringElement, visit_interpolated_string_element, walk_interpolated_string_element,
              node.is_literal() ? "text " + std::get<InterpolatedStringLiteralElement>(node.node).value : "field " + label_of(*std::get<InterpolationElement>(node.node).expression))
  VORN_RECORD(Pattern, visit_pattern, walk_pattern, label_of(node))
  VORN_RECORD(PatternArguments, visit_pattern_arguments, walk_pattern_arguments, "pattern_arguments")
  VORN_RECORD(PatternKeyword, visit_pattern_keyword, walk_pattern_keyword, "pattern_keyword " + node.attr)
#undef VORN_RECORD
};

// Every hook at its default.
struct IdentityTransformer : Transformer<IdentityTransformer> {};

}  // namespace vorn::ast::testing
