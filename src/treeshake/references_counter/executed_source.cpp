#include "treeshake/references_counter/executed_source.h"

#include <algorithm>

#include "common/ast/children/walk_children.h"
#include "common/ast/parser/lexer.h"

namespace vorn::treeshake {

namespace {

bool runs_source(const ast::ExprCall& call) {
  const auto* function = call.func->as<ast::ExprName>();
  return function != nullptr && (function->id == "exec" || function->id == "eval" || function->id == "compile");
}

bool is_source_run(const ast::Expr& expr) {
  const auto* call = expr.as<ast::ExprCall>();
  if (call == nullptr || !runs_source(*call)) return false;
  // Text built at run time; a literal one would be the module's own code, written out.
  const ast::NodeList<ast::Expr>& args = call->arguments.args;
  return args.empty() || !args.front().is<ast::ExprStringLiteral>();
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

// Whether the text calls exec, eval or compile by name somewhere: one of them, as a
// whole word not after a dot, then an opening parenthesis (spaces between allowed).
// The parentheses are looked for, as the words are common inside others.
bool may_call_source_runner(std::string_view text) {
  auto is_word_byte = [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte == '_' || byte >= 0x80 || static_cast<unsigned>((byte | 0x20) - 'a') < 26 ||
           static_cast<unsigned>(byte - '0') < 10;
  };
  for (size_t paren = text.find('('); paren != std::string_view::npos; paren = text.find('(', paren + 1)) {
    size_t end = paren;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // The last letters of the three words.
    if (end == 0 || (text[end - 1] != 'c' && text[end - 1] != 'l' && text[end - 1] != 'e')) continue;
    for (std::string_view word : {std::string_view("exec"), std::string_view("eval"), std::string_view("compile")}) {
      if (end < word.size() || text.substr(end - word.size(), word.size()) != word) continue;
      const size_t start = end - word.size();
      if (start == 0 || (!is_word_byte(text[start - 1]) && text[start - 1] != '.')) return true;
    }
  }
  return false;
}

}  // namespace

bool runs_built_source(const ast::NodeList<ast::Stmt>& body, std::string_view text) {
  if (!may_call_source_runner(text)) return false;
  BuiltSourceFinder finder;
  for (const ast::Stmt& stmt : body) finder.visit_stmt(stmt);
  return finder.found;
}

const ast::Expr* literal_source_run(const ast::Expr& expr) {
  const auto* call = expr.as<ast::ExprCall>();
  if (call == nullptr || call->arguments.args.empty() || !runs_source(*call)) return nullptr;
  const ast::Expr& source = call->arguments.args.front();
  return source.is<ast::ExprStringLiteral>() ? &source : nullptr;
}


}  // namespace vorn::treeshake
