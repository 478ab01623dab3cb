#pragma once

// Every name that a module binds anywhere (at module level or in any function or
// class: definitions, assignments, parameters, imports, `global`, `except ... as`,
// patterns), and whether it star-imports, which may bind any name.

#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/ast/visitor/syntax_visitor.h"
#include "common/collections/seeded_hash.h"

namespace vorn::treeshake {

// Walked over a module's body (walk_body): the names bound other than through the
// given import aliases, and the names whose attributes it assigns (`sys.platform = ...`).
class NamesBoundInModule final : public ast::SyntaxVisitor {
 public:
  explicit NamesBoundInModule(const std::vector<const ast::Alias*>& known_aliases = {})
      : known_aliases_(known_aliases) {}

  TextSet names;
  bool binds_any_name = false;

  void visit_stmt(const ast::Stmt& stmt) override;
  void visit_expr(const ast::Expr& expr) override;
  void visit_pattern(const ast::Pattern& pattern) override;

 private:
  bool is_known(const ast::Alias& alias) const;
  void add_parameters(const ast::Parameters& parameters);

  std::vector<const ast::Alias*> known_aliases_;
};

}  // namespace vorn::treeshake
