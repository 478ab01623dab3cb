#pragma once

// Which branches of an `if` statement can run at all. `typing.TYPE_CHECKING` is false
// at run time (only type checkers take it for true), so code under `if TYPE_CHECKING:`
// never runs: what it imports is never loaded, and what it reads is never read. The
// collector and the counter ask the same question here, so that nothing the counter
// finds in use was left uncollected.

#include <optional>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"

namespace vorn::treeshake {

class BranchesThatRun {
 public:
  // Learns from a module's statements which of its names surely hold typing's
  // TYPE_CHECKING (`from typing import TYPE_CHECKING [as name]`, the same from
  // typing_extensions) or the typing module itself (`import typing [as name]`): imported
  // so at module level, and bound in no other way anywhere in the module (no
  // assignment, definition, parameter, other import, `global` or star import), so that
  // no other value can stand in their place.
  explicit BranchesThatRun(const ast::NodeList<ast::Stmt>& module_body);
  BranchesThatRun() = default;

  // True, false, or unknown (nothing): the value of a test at run time.
  std::optional<bool> value_of(const ast::Expr& test) const;

  // For the body and then each `elif`/`else` clause of the statement: whether it can
  // run. A branch cannot run when its test is surely false, or when a test before it
  // is surely true.
  std::vector<bool> branches_that_may_run(const ast::StmtIf& if_stmt) const;

  // Whether some branch of the statement surely never runs.
  bool has_branch_that_never_runs(const ast::StmtIf& if_stmt) const;

  bool decides_nothing() const { return type_checking_names_.empty() && typing_module_names_.empty(); }

 private:
  TextSet type_checking_names_;
  TextSet typing_module_names_;
};

}  // namespace vorn::treeshake
