#include "treeshake/references_counter/module_lookup.h"

#include "common/ast/syntax/string_literal_text.h"

namespace vorn::treeshake {

std::optional<ModuleLookup> find_module_lookup(const ast::Expr& expr) {
  const auto* subscript = expr.as<ast::ExprSubscript>();
  if (subscript == nullptr) return std::nullopt;
  // Most subscripts are of something else: only an attribute or a name can be
  // sys.modules.
  if (!subscript->value->is<ast::ExprAttribute>() && !subscript->value->is<ast::ExprName>()) return std::nullopt;
  if (const auto* name = subscript->slice->as<ast::ExprName>(); name && name->id == "__name__") {
    return ModuleLookup{subscript->value.get(), std::nullopt};
  }
  if (const auto* literal = subscript->slice->as<ast::ExprStringLiteral>()) {
    std::string module_spec = ast::string_literal_text(*literal);
    if (module_spec.empty() || module_spec.starts_with('.')) return std::nullopt;
    return ModuleLookup{subscript->value.get(), std::move(module_spec)};
  }
  return std::nullopt;
}

}  // namespace vorn::treeshake
