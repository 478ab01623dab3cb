/*
 * Decides whether an `__all__` assignment may be trimmed, and trims it in the syntax tree. The
 * caller asks the predicate first, then hands the statement to the cut, which finds the assigned
 * value and walks it down to its list and tuple displays. Source ranges are recorded along the
 * way, so the same cut can be made in the text.
 */
#include "treeshake/nodes_remover/exports_rewrite.h"

#include <string>

#include "common/ast/syntax/string_literal_text.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::treeshake {

namespace {

ast::Expr* mutable_exports_value(ast::Stmt& stmt) {
  if (auto* assign = stmt.as<ast::StmtAssign>()) return assign->value.get();
  if (auto* aug_assign = stmt.as<ast::StmtAugAssign>()) return aug_assign->value.get();
  if (auto* ann_assign = stmt.as<ast::StmtAnnAssign>()) return ann_assign->value ? ann_assign->value.get() : nullptr;
  return nullptr;
}

// Recurses left before right, so `["a"] + ["b"]` yields two entries in source order. An operand
// that is neither list nor tuple stays untouched and adds no entry.
void cut_display(ast::Expr& value, std::string_view module_spec, const HasCount& has_count,
                 std::vector<source_edits::DisplayElements>& displays) {
  if (auto* sum = value.as<ast::ExprBinOp>()) {
    cut_display(*sum->left, module_spec, has_count, displays);
    cut_display(*sum->right, module_spec, has_count, displays);
    return;
  }
  ast::NodeList<ast::Expr>* elements = nullptr;
  source_edits::DisplayElements display;
  display.display = value.range();
  if (auto* list = value.as<ast::ExprList>()) elements = &list->elts;
  if (auto* tuple = value.as<ast::ExprTuple>()) {
    elements = &tuple->elts;
    display.is_tuple = true;
  }
  if (elements == nullptr) return;
  ast::NodeList<ast::Expr> kept;
  std::string name;
  for (ast::Expr& element : *elements) {
    // Taken for every element, before the move below, so `elements` and `removed` stay parallel by
    // index.
    display.elements.push_back(element.range());
    const auto* literal = element.as<ast::ExprStringLiteral>();
    // In module `pkg.mod`, the string "f" stays only if `pkg.mod.f` has a count; an element that
    // is not a string literal stays without a lookup.
    const bool stays =
        literal == nullptr ||
        has_count(name.assign(module_spec).append(1, '.').append(ast::string_literal_text(*literal)));
    display.removed.push_back(!stays);
    if (stays) kept.push_back(std::move(element));
  }
  *elements = std::move(kept);
  displays.push_back(std::move(display));
}

}  // namespace

bool is_exports_bound_only_by_star_imports(const ast::Stmt& stmt, std::string_view module_spec,
                                           const HasCount& has_count) {
  if (!is_rewritable_exports(stmt)) return false;
  std::string exports = std::string(module_spec).append(1, '.').append(kExportsName);
  // A count on the exports name itself makes this false, even if star imports count too.
  return !has_count(exports) && has_count(exports_bound_by_star_import(module_spec));
}

std::vector<source_edits::DisplayElements> cut_exports(ast::Stmt& stmt, std::string_view module_spec,
                                                       const HasCount& has_count) {
  std::vector<source_edits::DisplayElements> displays;
  if (ast::Expr* value = mutable_exports_value(stmt)) cut_display(*value, module_spec, has_count, displays);
  return displays;
}

}  // namespace vorn::treeshake
