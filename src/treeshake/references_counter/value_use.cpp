#include "treeshake/references_counter/value_use.h"

#include "common/ast/providers/fully_qualified_name_provider/builtin_names.h"

namespace vorn::treeshake {

bool is_used_as_a_value(const ast::Expr& expr, const ast::Expr* parent) {
  if (parent == nullptr) return true;
  if (const auto* attribute = parent->as<ast::ExprAttribute>()) return attribute->value.get() != &expr;
  if (const auto* call = parent->as<ast::ExprCall>()) {
    if (call->func.get() == &expr) return false;
    const auto* function = call->func->as<ast::ExprName>();
    return function == nullptr || !ast::is_builtin_name(function->id);
  }
  return !parent->is<ast::ExprCompare>();
}

bool get_loaded_dotted_name(const ast::Expr& expr, std::string& out) {
  if (const auto* name = expr.as<ast::ExprName>()) {
    if (name->ctx != ast::ExprContext::Load) return false;
    out.assign(name->id);
    return true;
  }
  const auto* attribute = expr.as<ast::ExprAttribute>();
  if (attribute == nullptr || attribute->ctx != ast::ExprContext::Load) return false;
  // The attributes, innermost last, then the name under them.
  size_t length = attribute->attr.size();
  const ast::Expr* base = attribute->value.get();
  while (const auto* inner = base->as<ast::ExprAttribute>()) {
    length += inner->attr.size() + 1;
    base = inner->value.get();
  }
  const auto* name = base->as<ast::ExprName>();
  if (name == nullptr) return false;
  out.assign(name->id.size() + 1 + length, '.');
  size_t end = out.size();
  for (const ast::Expr* part = &expr; const auto* outer = part->as<ast::ExprAttribute>(); part = outer->value.get()) {
    end -= outer->attr.size();
    out.replace(end, outer->attr.size(), outer->attr);
    --end;
  }
  out.replace(0, name->id.size(), name->id);
  return true;
}

}  // namespace vorn::treeshake
