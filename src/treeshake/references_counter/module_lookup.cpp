/*
 * Recognizes by syntax alone the two ways to look a module up, `X[key]` and `X.get(key)`, and
 * reduces both to the same check of `X` and `key`. The result points at the node of `X` inside the
 * syntax tree, so it must not outlive that tree.
 */
#include "treeshake/references_counter/module_lookup.h"

#include "common/ast/syntax/string_literal_text.h"

namespace vorn::treeshake {

namespace {

std::optional<ModuleLookup> make_lookup(const ast::Expr& modules, const ast::Expr& key) {
  // Only an attribute or a name can be sys.modules.
  if (!modules.is<ast::ExprAttribute>() && !modules.is<ast::ExprName>()) return std::nullopt;
  if (const auto* name = key.as<ast::ExprName>(); name && name->id == "__name__") {
    return ModuleLookup{&modules, std::nullopt};
  }
  if (const auto* literal = key.as<ast::ExprStringLiteral>()) {
    std::string module_spec = ast::string_literal_text(*literal);
    // A leading dot makes a name relative, and no package is at hand here to resolve it against.
    if (module_spec.empty() || module_spec.starts_with('.')) return std::nullopt;
    return ModuleLookup{&modules, std::move(module_spec)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<ModuleLookup> find_module_lookup(const ast::Expr& expr) {
  if (const auto* subscript = expr.as<ast::ExprSubscript>()) return make_lookup(*subscript->value, *subscript->slice);
  // sys.modules.get(__name__)
  const auto* call = expr.as<ast::ExprCall>();
  // The emptiness check must precede front() below. Further arguments, such as a default, are
  // ignored.
  if (call == nullptr || call->arguments.args.empty()) return std::nullopt;
  const auto* get = call->func->as<ast::ExprAttribute>();
  if (get == nullptr || get->attr != "get") return std::nullopt;
  return make_lookup(*get->value, call->arguments.args.front());
}

}  // namespace vorn::treeshake
