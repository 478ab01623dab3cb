/*
 * Recognizes, by the shape of the syntax tree, Python expressions that reach names through strings
 * or through a whole namespace. Each finder judges only the expression it is given and doesn't
 * search inside it for further reads. Functions such as getattr are matched by their written name,
 * with no lookup of what the name is bound to. Results point into the caller's tree, which must
 * outlive them.
 */
#include "treeshake/references_counter/literal_attribute_read.h"

#include "common/ast/syntax/string_literal_text.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::treeshake {

namespace {

// Only a bare name matches: in builtins.getattr(x, "a") the callee is an attribute, so the answer
// is false.
bool is_call_of(const ast::ExprCall& call, std::string_view function) {
  const auto* callee = call.func->as<ast::ExprName>();
  return callee != nullptr && callee->id == function;
}

std::optional<LiteralAttributeRead> make_read(const ast::Expr& object, const ast::Expr& name) {
  const auto* literal = name.as<ast::ExprStringLiteral>();
  if (literal == nullptr) return std::nullopt;
  std::string attribute = ast::string_literal_text(*literal);
  // A string such as "a-b" can't be written as x.a-b to mean one attribute, so it gives no read.
  if (!is_identifier_text(attribute)) return std::nullopt;
  return LiteralAttributeRead{&object, std::move(attribute)};
}

}  // namespace

std::optional<LiteralAttributeRead> find_literal_attribute_read(const ast::Expr& expr) {
  if (const auto* call = expr.as<ast::ExprCall>()) {
    const ast::NodeList<ast::Expr>& args = call->arguments.args;
    // Two or more arguments are accepted so that the default in getattr(x, "name", None) doesn't
    // hide the read.
    if (args.size() >= 2 && (is_call_of(*call, "getattr") || is_call_of(*call, "hasattr"))) {
      return make_read(args[0], args[1]);
    }
    return std::nullopt;
  }
  const auto* subscript = expr.as<ast::ExprSubscript>();
  if (subscript == nullptr) return std::nullopt;
  // In vars(x)["name"] the subscript's value is the call and its slice is the string, so the
  // object is x and the attribute is name.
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
    // A string literal as second argument is left to find_literal_attribute_read, even one that is
    // no identifier: getattr(x, "a-b") matches neither finder.
    if (args.size() >= 2 && (is_call_of(*call, "getattr") || is_call_of(*call, "hasattr")) &&
        !args[1].is<ast::ExprStringLiteral>()) {
      // The object is x, in_own_scope is false and through_getattr is true.
      return NamespaceRead{&args[0], false, true};
    }
    if (args.size() == 1 && is_call_of(*call, "vars")) return NamespaceRead{&args[0]};
    // With no arguments, vars reads the calling scope; the one-argument form was already handled
    // above as a read of its object.
    if (args.empty() && call->arguments.keywords.empty()) {
      if (is_call_of(*call, "globals")) return NamespaceRead{nullptr};
      if (is_call_of(*call, "vars") || is_call_of(*call, "locals") || is_call_of(*call, "dir")) {
        return NamespaceRead{nullptr, true};
      }
    }
    return std::nullopt;
  }
  if (const auto* attribute = expr.as<ast::ExprAttribute>(); attribute && attribute->attr == "__dict__") {
    return NamespaceRead{attribute->value.get()};
  }
  return std::nullopt;
}

namespace {

bool is_globals_call(const ast::Expr& expr) {
  const auto* call = expr.as<ast::ExprCall>();
  return call != nullptr && call->arguments.args.empty() && call->arguments.keywords.empty() &&
         is_call_of(*call, "globals");
}

bool is_identifier_literal(const ast::Expr& expr) {
  const auto* literal = expr.as<ast::ExprStringLiteral>();
  return literal != nullptr && is_identifier_text(ast::string_literal_text(*literal));
}

}  // namespace

// dir() without an argument isn't matched here; find_namespace_read takes it as a read of the
// calling scope.
const ast::Expr* find_object_listed_by_dir(const ast::Expr& expr) {
  const auto* call = expr.as<ast::ExprCall>();
  if (call == nullptr || call->arguments.args.size() != 1 || !call->arguments.keywords.empty() || !is_call_of(*call, "dir")) {
    return nullptr;
  }
  return &call->arguments.args[0];
}

// Returns the globals() node itself, the same node that find_namespace_read would report as a read
// of the whole module, so a caller can tell the two apart by address. A computed key, as in
// globals()[key], gives null.
const ast::Expr* find_globals_read_by_one_name(const ast::Expr& expr) {
  if (const auto* subscript = expr.as<ast::ExprSubscript>()) {
    if (is_globals_call(*subscript->value) && is_identifier_literal(*subscript->slice)) return subscript->value.get();
    return nullptr;
  }
  if (const auto* call = expr.as<ast::ExprCall>()) {
    const auto* get = call->func->as<ast::ExprAttribute>();
    if (get == nullptr || get->attr != "get" || !is_globals_call(*get->value)) return nullptr;
    const ast::NodeList<ast::Expr>& args = call->arguments.args;
    // get takes the key and at most a default. Only the key must be an identifier literal; the
    // default may be any expression.
    if (args.empty() || args.size() > 2 || !call->arguments.keywords.empty() || !is_identifier_literal(args[0])) {
      return nullptr;
    }
    return get->value.get();
  }
  if (const auto* compare = expr.as<ast::ExprCompare>()) {
    // A chained comparison such as "a" in globals() in y has two operators and is refused.
    if (compare->ops.size() != 1 || compare->comparators.size() != 1) return nullptr;
    if (compare->ops[0] != ast::CmpOperator::In && compare->ops[0] != ast::CmpOperator::NotIn) return nullptr;
    // Sides matter: the string must be on the left and globals() on the right.
    if (!is_identifier_literal(*compare->left) || !is_globals_call(compare->comparators[0])) return nullptr;
    return &compare->comparators[0];
  }
  return nullptr;
}

}  // namespace vorn::treeshake
