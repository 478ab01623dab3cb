/*
 * Answers questions about an expression from its parent node alone, and spells out dotted names.
 * The two tests on the parent are separate, so a caller has to ask both to learn whether a value
 * escapes.
 */
#include "treeshake/references_counter/value_use.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace vorn::treeshake {

bool may_be_used_as_a_value(const ast::Expr& expr, const ast::Expr* parent) {
  if (parent == nullptr) return true;
  // The same parent can go either way: in `f(x)`, f is only called, while x is passed on as a
  // value.
  if (const auto* attribute = parent->as<ast::ExprAttribute>()) return attribute->value.get() != &expr;
  if (const auto* call = parent->as<ast::ExprCall>()) return call->func.get() != &expr;
  return !parent->is<ast::ExprCompare>();
}

bool is_given_to_a_builtin(const ast::Expr* parent) {
  const auto* call = parent != nullptr ? parent->as<ast::ExprCall>() : nullptr;
  if (call == nullptr) return false;
  const auto* function = call->func->as<ast::ExprName>();
  // Only a call through a bare name is recognised; `builtins.len(x)` gives false here.
  if (function == nullptr) return false;
  // Builtins that only look at what they are given; those that keep it (setattr, dict,
  // list, map, ...) hand it on as a value.
  static constexpr std::string_view kLookingOnly[] = {"callable", "dir",  "getattr", "hasattr", "hash",
                                                      "id",       "isinstance", "issubclass", "len", "print",
                                                      "repr",     "str",  "type",    "vars"};
  return std::find(std::begin(kLookingOnly), std::end(kLookingOnly), function->id) != std::end(kLookingOnly);
}

// The view points into the expression for a plain name and into `buffer` for a chain, so it must
// not be used after either is gone or the buffer is written again.
std::optional<std::string_view> get_loaded_dotted_name(const ast::Expr& expr, std::string& buffer) {
  if (const auto* name = expr.as<ast::ExprName>()) {
    if (name->ctx != ast::ExprContext::Load) return std::nullopt;
    return std::string_view(name->id);
  }
  const auto* attribute = expr.as<ast::ExprAttribute>();
  if (attribute == nullptr || attribute->ctx != ast::ExprContext::Load) return std::nullopt;
  // The attributes, innermost last, then the name under them.
  size_t length = attribute->attr.size();
  const ast::Expr* base = attribute->value.get();
  while (const auto* inner = base->as<ast::ExprAttribute>()) {
    length += inner->attr.size() + 1;
    base = inner->value.get();
  }
  const auto* name = base->as<ast::ExprName>();
  if (name == nullptr) return std::nullopt;
  // Filled with dots at full length, so that only the parts need writing. For `a.b.c` the length
  // is 1 + 1 + 3 = 5.
  buffer.assign(name->id.size() + 1 + length, '.');
  size_t end = buffer.size();
  // Written from the right, since the outermost attribute comes last in the text: in `a.b.c`, c
  // goes to index 4, b to index 2, and the name a to index 0 after the loop.
  for (const ast::Expr* part = &expr; const auto* outer = part->as<ast::ExprAttribute>(); part = outer->value.get()) {
    end -= outer->attr.size();
    buffer.replace(end, outer->attr.size(), outer->attr);
    --end;
  }
  buffer.replace(0, name->id.size(), name->id);
  return std::string_view(buffer);
}

}  // namespace vorn::treeshake
