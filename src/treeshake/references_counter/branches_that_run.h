#pragma once

// Which branches of an `if` statement can run at all. `typing.TYPE_CHECKING` is false
// at run time (only type checkers take it for true), so code under `if TYPE_CHECKING:`
// never runs: what it imports is never loaded, and what it reads is never read. With a
// target, tests of `sys.version_info`, `sys.platform`, `os.name` and `platform.system()`
// against literals are decided the same way. The collector and the counter ask the same
// question here, so that nothing the counter finds in use was left uncollected.

#include <optional>
#include <vector>

#include "common/ast/syntax/nodes.h"
#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/run_target.h"

namespace vorn::treeshake {

class BranchesThatRun {
 public:
  // What a name of the module surely holds.
  enum class Held : uint8_t {
    TypeChecking,   // typing's (or typing_extensions') TYPE_CHECKING
    TypingModule,   // typing or typing_extensions
    SysModule,
    OsModule,
    PlatformModule,
    VersionInfo,    // sys.version_info
    SysPlatform,    // sys.platform
  };

  // Learns from a module's statements which of its names surely hold one of these:
  // imported so at module level (`from typing import TYPE_CHECKING [as name]`, `import
  // sys [as name]`, `from sys import version_info`, ...), and bound in no other way
  // anywhere in the module (no assignment, definition, parameter, other import, `global`
  // or star import), so that no other value can stand in their place.
  BranchesThatRun(const ast::NodeList<ast::Stmt>& module_body, const RunTarget& target);
  BranchesThatRun() = default;

  // True, false, or unknown (nothing): the value of a test at run time.
  std::optional<bool> value_of(const ast::Expr& test) const;

  // For the body and then each `elif`/`else` clause of the statement: whether it can
  // run. A branch cannot run when its test is surely false, or when a test before it
  // is surely true.
  std::vector<bool> branches_that_may_run(const ast::StmtIf& if_stmt) const;

  // Whether some branch of the statement surely never runs.
  bool has_branch_that_never_runs(const ast::StmtIf& if_stmt) const;

  bool decides_nothing() const { return names_.empty(); }

 private:
  std::optional<Held> held_by(const ast::Expr& expr) const;
  std::optional<bool> value_of_compare(const ast::ExprCompare& compare) const;
  std::optional<bool> value_of_call(const ast::ExprCall& call) const;

  StringMap<Held> names_;
  RunTarget target_;
};

}  // namespace vorn::treeshake
