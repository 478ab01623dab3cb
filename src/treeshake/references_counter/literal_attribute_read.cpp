/*
 * Matches, by syntax alone, expressions that read attributes without the plain x.name form.
 * Functions are recognised by the spelling of the callee, so a local function called getattr
 * matches too. The two finders split the two-argument calls between them: a string literal as
 * second argument goes to the literal finder, and whatever else stands there makes a namespace
 * read. Results point into the tree that was passed in and last no longer than it does.
 */
#include "treeshake/references_counter/literal_attribute_read.h"

#include "common/ast/syntax/string_literal_text.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::treeshake {

namespace {

bool is_call_of(const ast::ExprCall& call, std::string_view function) {
  const auto* callee = call.func->as<ast::ExprName>();
  return callee != nullptr && callee->id == function;
}

std::optional<LiteralAttributeRead> make_read(const ast::Expr& object, const ast::Expr& name) {
  const auto* literal = name.as<ast::ExprStringLiteral>();
  if (literal == nullptr) return std::nullopt;
  std::string attribute = ast::string_literal_text(*literal);
  // A literal that is no identifier, as in getattr(x, "a-b"), gives no result here, and
  // find_namespace_read passes over it as well because it is still a literal.
  if (!is_identifier_text(attribute)) return std::nullopt;
  return LiteralAttributeRead{&object, std::move(attribute)};
}

}  // namespace

std::optional<LiteralAttributeRead> find_literal_attribute_read(const ast::Expr& expr) {
  if (const auto* call = expr.as<ast::ExprCall>()) {
    const ast::NodeList<ast::Expr>& args = call->arguments.args;
    // At least two, not exactly two: getattr(x, "name", None) carries a default and reads x.name
    // all the same.
    if (args.size() >= 2 && (is_call_of(*call, "getattr") || is_call_of(*call, "hasattr"))) {
      return make_read(args[0], args[1]);
    }
    return std::nullopt;
  }
  const auto* subscript = expr.as<ast::ExprSubscript>();
  if (subscript == nullptr) return std::nullopt;
  if (const auto* call = subscript->value->as<ast::ExprCall>()) {
    if (call->arguments.args.size() == 1 && is_call_of(*call, "vars")) {
      return make_read(call->arguments.args[0], *subscript->slice);
    }
  }
  if (const auto* attribute = subscript->value->as<ast::ExprAttribute>(); attribute && attribute->attr == "__dict__") {
    return make_read(*attribute->value, *subscript->slice);
  }
  return std::nullopt;
}

std::optional<NamespaceRead> find_namespace_read(const ast::Expr& expr) {
  if (const auto* call = expr.as<ast::ExprCall>()) {
    const ast::NodeList<ast::Expr>& args = call->arguments.args;
    if (args.size() >= 2 && (is_call_of(*call, "getattr") || is_call_of(*call, "hasattr")) &&
        !args[1].is<ast::ExprStringLiteral>()) {
      return NamespaceRead{&args[0]};
    }
    // This also matches the vars(x) inside vars(x)["name"], so a caller that walks down from the
    // subscript has to skip it, or one name read counts as the whole namespace.
    if (args.size() == 1 && is_call_of(*call, "vars")) return NamespaceRead{&args[0]};
    if (args.empty() && call->arguments.keywords.empty() && is_call_of(*call, "globals")) {
      return NamespaceRead{nullptr};
    }
    return std::nullopt;
  }
  if (const auto* attribute = expr.as<ast::ExprAttribute>(); attribute && attribute->attr == "__dict__") {
    return NamespaceRead{attribute->value.get()};
  }
  return std::nullopt;
}

}  // namespace vorn::treeshake
