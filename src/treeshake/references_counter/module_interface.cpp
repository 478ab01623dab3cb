/*
 * Answers questions about single statements and strings that decide what a module exports. The
 * statement checks look only at the statement given, not at its scope, so the caller makes sure it
 * stands at module level. Names listed in an assignment come back unfiltered: they may repeat or
 * be no identifiers.
 */
#include "treeshake/references_counter/module_interface.h"

#include "common/ast/parser/ascii_classes.h"
#include "common/ast/syntax/string_literal_text.h"
#include "common/text/utf8_validation.h"

namespace vorn::treeshake {

namespace {

bool is_exports_name(const ast::Expr& target) {
  const auto* name = target.as<ast::ExprName>();
  return name != nullptr && name->id == kExportsName;
}

// The target is not looked at here: callers ask assigns_module_exports first, or they get the
// strings of an unrelated list. A bare annotation, `__all__: list[str]`, has no value and gives
// nullptr.
const ast::Expr* exports_value(const ast::Stmt& stmt) {
  if (const auto* assign = stmt.as<ast::StmtAssign>()) return assign->value.get();
  if (const auto* aug_assign = stmt.as<ast::StmtAugAssign>()) return aug_assign->value.get();
  if (const auto* ann_assign = stmt.as<ast::StmtAnnAssign>()) {
    return ann_assign->value ? ann_assign->value.get() : nullptr;
  }
  return nullptr;
}

// Recursion follows the tree of `+`, left side first, which keeps source order: `["a"] +
// base.__all__ + ["b"]` is (`["a"] + base.__all__`) `+ ["b"]` and yields a, then b. The middle
// operand is neither a display nor a sum, so it adds nothing.
void append_listed_names(const ast::Expr& value, std::vector<std::string>& names) {
  const ast::NodeList<ast::Expr>* elements = nullptr;
  if (const auto* list = value.as<ast::ExprList>()) elements = &list->elts;
  if (const auto* tuple = value.as<ast::ExprTuple>()) elements = &tuple->elts;
  if (const auto* set = value.as<ast::ExprSet>()) elements = &set->elts;
  if (elements != nullptr) {
    for (const ast::Expr& element : *elements) {
      const auto* literal = element.as<ast::ExprStringLiteral>();
      if (literal == nullptr) continue;
      names.push_back(ast::string_literal_text(*literal));
    }
    return;
  }
  if (const auto* sum = value.as<ast::ExprBinOp>(); sum != nullptr && sum->op == ast::Operator::Add) {
    append_listed_names(*sum->left, names);
    append_listed_names(*sum->right, names);
  }
}

}  // namespace

bool is_future_import(const ast::Stmt& stmt) {
  const auto* import_from = stmt.as<ast::StmtImportFrom>();
  // The level test turns down `from .__future__ import x`, a relative import of an ordinary
  // module.
  return import_from != nullptr && import_from->level == 0 && import_from->module == "__future__";
}

bool assigns_module_exports(const ast::Stmt& stmt) {
  if (const auto* assign = stmt.as<ast::StmtAssign>()) {
    for (const ast::Expr& target : assign->targets) {
      if (is_exports_name(target)) return true;
    }
    return false;
  }
  if (const auto* aug_assign = stmt.as<ast::StmtAugAssign>()) return is_exports_name(*aug_assign->target);
  if (const auto* ann_assign = stmt.as<ast::StmtAnnAssign>()) return is_exports_name(*ann_assign->target);
  return false;
}

std::vector<std::string> names_listed_in_exports(const ast::Stmt& stmt) {
  std::vector<std::string> names;
  if (const ast::Expr* value = exports_value(stmt)) append_listed_names(*value, names);
  return names;
}

bool is_identifier_text(std::string_view text) {
  if (text.empty() || ast::is_ascii_digit(static_cast<unsigned char>(text.front()))) return false;
  bool is_ascii = true;
  // The byte must be unsigned: as a signed char, 0xC3 would be negative and never reach the
  // non-ASCII branch.
  for (unsigned char c : text) {
    if (c >= 0x80) {
      is_ascii = false;
    } else if (!ast::is_ascii_identifier_char(c)) {
      return false;
    }
  }
  // A string's value may hold lone surrogates ("\udc80"), which no name holds.
  return is_ascii || is_valid_utf8(text);
}

}  // namespace vorn::treeshake
