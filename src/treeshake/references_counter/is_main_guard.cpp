/*
 * Recognises a script's entry guard purely from its syntax: one `==` with the bare name on one
 * side and the string on the other.
 */
#include "treeshake/references_counter/is_main_guard.h"

#include <string>

#include "common/ast/syntax/string_literal_text.h"

namespace vorn::treeshake {

namespace {

bool is_name_dunder_name(const ast::Expr& expr) {
  const auto* name = expr.as<ast::ExprName>();
  return name && name->id == "__name__";
}

bool is_string_dunder_main(const ast::Expr& expr) {
  const auto* literal = expr.as<ast::ExprStringLiteral>();
  if (!literal) return false;
  return ast::string_literal_text(*literal) == "__main__";
}

}  // namespace

bool is_main_guard(const ast::StmtIf& if_stmt) {
  const auto* compare = if_stmt.test->as<ast::ExprCompare>();
  // A chain such as `__name__ == "__main__" == x` holds two operators and is turned down here, as
  // is `!=`. Checking the sizes first also keeps both front() calls off an empty list.
  if (!compare || compare->ops.size() != 1 || compare->ops.front() != ast::CmpOperator::Eq ||
      compare->comparators.size() != 1) {
    return false;
  }
  const ast::Expr& left = *compare->left;
  const ast::Expr& right = compare->comparators.front();
  return (is_name_dunder_name(left) && is_string_dunder_main(right)) ||
         (is_string_dunder_main(left) && is_name_dunder_name(right));
}

}  // namespace vorn::treeshake
