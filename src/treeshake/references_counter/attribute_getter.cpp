/*
 * Finds the attribute names that a call gives to `attrgetter` or `methodcaller` as string
 * literals. The cheap checks come first: the expression must be a call with positional arguments
 * and its callee must end in one of the two names. Only then is the provider asked whether the
 * callee is the one of `operator`. The literals are then split at their dots into single names.
 */
#include "treeshake/references_counter/attribute_getter.h"

#include "common/ast/syntax/string_literal_text.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::treeshake {

namespace {

constexpr std::string_view kAttributeGetter = "attrgetter";
constexpr std::string_view kMethodCaller = "methodcaller";

// The name written last in the callee (attrgetter in operator.attrgetter).
std::string_view last_name_of(const ast::Expr& callee) {
  if (const auto* name = callee.as<ast::ExprName>()) return name->id;
  if (const auto* attribute = callee.as<ast::ExprAttribute>()) return attribute->attr;
  // The empty name equals neither getter, so a callee of another form, such as `f()()`, is turned
  // down by the name check.
  return {};
}

void append_parts(const ast::Expr& argument, std::vector<std::string>& out) {
  const auto* literal = argument.as<ast::ExprStringLiteral>();
  if (literal == nullptr) return;
  const std::string text = ast::string_literal_text(*literal);
  size_t start = 0;
  // "a.b" has size 3: the parts start at 0 and 2, and the next start, 4, ends the loop.
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    if (dot == std::string::npos) dot = text.size();
    std::string part = text.substr(start, dot - start);
    if (is_identifier_text(part)) out.push_back(std::move(part));
    start = dot + 1;
  }
}

}  // namespace

std::vector<std::string> find_attributes_read_by_a_getter(const ast::Expr& expr,
                                                          const ast::FullyQualifiedNameProvider& provider) {
  std::vector<std::string> attributes;
  const auto* call = expr.as<ast::ExprCall>();
  if (call == nullptr || call->arguments.args.empty()) return attributes;
  // Most calls are of something else, told by the name alone.
  const std::string_view last_name = last_name_of(*call->func);
  const bool is_getter = last_name == kAttributeGetter;
  if (!is_getter && last_name != kMethodCaller) return attributes;
  const std::string function = std::string("operator.").append(last_name);
  bool is_of_operator = false;
  // The provider may give several names for one callee; a single match is enough.
  for (const std::string& name : provider.get_expr_fully_qualified_name(*call->func)) is_of_operator |= name == function;
  if (!is_of_operator) return attributes;
  // attrgetter reads every name it is given; methodcaller calls the first.
  if (is_getter) {
    for (const ast::Expr& argument : call->arguments.args) append_parts(argument, attributes);
  } else {
    // The arguments after the first are passed on to the method, so a string among them names no
    // attribute.
    append_parts(call->arguments.args.front(), attributes);
  }
  return attributes;
}

}  // namespace vorn::treeshake
