#include "treeshake/references_counter/executed_source.h"

#include <algorithm>
#include <array>

#include "common/ast/children/walk_children.h"

namespace vorn::treeshake {

namespace {

bool is_source_run(const ast::Expr& expr) {
  const auto* call = expr.as<ast::ExprCall>();
  if (call == nullptr) return false;
  const auto* function = call->func->as<ast::ExprName>();
  if (function == nullptr || (function->id != "exec" && function->id != "eval" && function->id != "compile")) {
    return false;
  }
  // A literal's text is as much out of sight as a built one.
  return true;
}

class BuiltSourceFinder final : public ast::ChildrenVisitor {
 public:
  void visit_stmt(const ast::Stmt& stmt) override {
    if (!found) ast::walk_stmt_children(stmt, *this);
  }
  void visit_expr(const ast::Expr& expr) override {
    if (found) return;
    found = is_source_run(expr);
    if (!found) ast::walk_expr_children(expr, *this);
  }

  bool found = false;
};

}  // namespace

bool runs_built_source(const ast::NodeList<ast::Stmt>& body, std::string_view text) {
  if (text.find("exec") == std::string_view::npos && text.find("eval") == std::string_view::npos &&
      text.find("compile") == std::string_view::npos) {
    return false;
  }
  BuiltSourceFinder finder;
  for (const ast::Stmt& stmt : body) finder.visit_stmt(stmt);
  return finder.found;
}

bool is_python_keyword(std::string_view word) {
  static constexpr std::array<std::string_view, 35> kKeywords = {
      "False",  "None",     "True",  "and",    "as",     "assert", "async", "await",  "break",
      "class",  "continue", "def",   "del",    "elif",   "else",   "except", "finally", "for",
      "from",   "global",   "if",    "import", "in",     "is",     "lambda", "nonlocal", "not",
      "or",     "pass",     "raise", "return", "try",    "while",  "with",  "yield"};
  return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

}  // namespace vorn::treeshake
