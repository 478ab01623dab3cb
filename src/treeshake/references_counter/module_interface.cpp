/*
 * Reads a module's export list out of its assignments and decides whether such an assignment has a
 * form that can be rewritten. Reading is lenient and skips what isn't a string literal, while the
 * rewrite test refuses the whole value if one piece doesn't fit. exports_value takes the
 * right-hand side without looking at the target, so assigns_module_exports is the test for whether
 * a statement concerns the exports at all. Checks for future imports and for identifier text stand
 * beside these.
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

// Follows sums from left to right and keeps order and duplicates. ["a", f()] + ["b"] gives a and
// b: the call is skipped, and an operand that is neither a display nor a sum adds nothing.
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

// Collects the lists and tuples in source order. Sets are left out, as is_rewritable_value refuses
// them too, but elements and parentheses aren't checked here.
void append_displays(const ast::Expr& value, std::vector<const ast::Expr*>& displays) {
  if (value.is<ast::ExprList>() || value.is<ast::ExprTuple>()) {
    displays.push_back(&value);
  } else if (const auto* sum = value.as<ast::ExprBinOp>(); sum != nullptr && sum->op == ast::Operator::Add) {
    append_displays(*sum->left, displays);
    append_displays(*sum->right, displays);
  }
}

bool is_rewritable_value(const ast::Expr& value) {
  const ast::NodeList<ast::Expr>* elements = nullptr;
  if (const auto* list = value.as<ast::ExprList>()) elements = &list->elts;
  // A tuple without parentheses leaves elements null; it is no sum either, so the function ends in
  // false.
  if (const auto* tuple = value.as<ast::ExprTuple>(); tuple != nullptr && tuple->parenthesized) elements = &tuple->elts;
  if (elements != nullptr) {
    for (const ast::Expr& element : *elements) {
      const auto* literal = element.as<ast::ExprStringLiteral>();
      if (literal == nullptr || !is_identifier_text(ast::string_literal_text(*literal))) return false;
    }
    // Reached for an empty display too, so [] counts as rewritable.
    return true;
  }
  // Both operands must qualify: ["a"] + ["b"] passes, ["a"] + other doesn't.
  const auto* sum = value.as<ast::ExprBinOp>();
  return sum != nullptr && sum->op == ast::Operator::Add && is_rewritable_value(*sum->left) &&
         is_rewritable_value(*sum->right);
}

}  // namespace

const ast::Expr* exports_value(const ast::Stmt& stmt) {
  if (const auto* assign = stmt.as<ast::StmtAssign>()) return assign->value.get();
  // For an augmented assignment this is only the operand, not the full list that results from it.
  if (const auto* aug_assign = stmt.as<ast::StmtAugAssign>()) return aug_assign->value.get();
  if (const auto* ann_assign = stmt.as<ast::StmtAnnAssign>()) {
    // An annotation alone, such as x: list, has no value.
    return ann_assign->value ? ann_assign->value.get() : nullptr;
  }
  return nullptr;
}

std::string exports_bound_by_star_import(std::string_view module_spec) {
  // For the spec pkg.mod the key is "pkg.mod.", kExportsName and ".*". No identifier holds a "*",
  // so the key can't equal the dotted name of a real attribute.
  return std::string(module_spec).append(1, '.').append(kExportsName).append(".*");
}

bool is_rewritable_exports(const ast::Stmt& stmt) {
  if (!assigns_module_exports(stmt)) return false;
  // A chained assignment such as a = b = [...] binds the same value to another target as well, so
  // it is refused.
  if (const auto* assign = stmt.as<ast::StmtAssign>(); assign != nullptr && assign->targets.size() != 1) return false;
  if (const auto* aug_assign = stmt.as<ast::StmtAugAssign>(); aug_assign != nullptr && aug_assign->op != ast::Operator::Add) {
    return false;
  }
  const ast::Expr* value = exports_value(stmt);
  return value != nullptr && is_rewritable_value(*value);
}

// The pointers lead into the tree of value and live no longer than it does. The result is empty
// when value holds no list or tuple at its top or in its sums.
std::vector<const ast::Expr*> exports_displays(const ast::Expr& value) {
  std::vector<const ast::Expr*> displays;
  append_displays(value, displays);
  return displays;
}

bool is_future_import(const ast::Stmt& stmt) {
  const auto* import_from = stmt.as<ast::StmtImportFrom>();
  // Level 0 means an absolute import; from .__future__ names a module of the package instead.
  return import_from != nullptr && import_from->level == 0 && import_from->module == "__future__";
}

bool assigns_module_exports(const ast::Stmt& stmt) {
  if (const auto* assign = stmt.as<ast::StmtAssign>()) {
    // One matching target of a chain is enough. Targets inside a tuple, as in a, b = ..., aren't
    // looked into, since only a plain name matches.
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

// Tests the spelling only: "a1" passes, while "", "1a" and "a-b" fail. Python keywords pass, and
// non-ASCII text has only its UTF-8 checked, not whether Python allows the characters in names.
bool is_identifier_text(std::string_view text) {
  if (text.empty() || ast::is_ascii_digit(static_cast<unsigned char>(text.front()))) return false;
  bool is_ascii = true;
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
