#pragma once

// Statements of the syntax tree and the nodes that hang off them: decorators, elif/else
// clauses, except handlers, match cases, with items, type parameters and import aliases.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/ast/syntax/expr.h"
#include "common/ast/syntax/kinds_of_variant.h"
#include "common/ast/syntax/pattern.h"

namespace vorn::ast {

// Declared ahead because clauses, handlers and cases hold statements while Stmt itself holds those
// nodes; only the containers can refer to it before it is complete.
struct Stmt;

struct Decorator {
  Range range;  // from the `@` to the end of the expression
  Box<Expr> expression;

  bool operator==(const Decorator&) const = default;
};

// An `elif` clause (with a test) or the `else` clause (without) of an `if` statement.
struct ElifElseClause {
  Range range;  // from the keyword to the end of the clause's body
  OptionalBox<Expr> test;
  NodeList<Stmt> body;

  bool operator==(const ElifElseClause&) const = default;
};

struct ExceptHandler {
  Range range;
  // Absent for a bare `except:`, which catches everything. In `except (A, B) as e` it is one tuple
  // expression and the name is "e".
  OptionalBox<Expr> type;
  std::optional<std::string> name;
  NodeList<Stmt> body;

  bool operator==(const ExceptHandler&) const = default;
};

struct MatchCase {
  Range range;
  Box<Pattern> pattern;
  // The condition after `if` in `case x if x > 0:`; absent when the pattern alone decides.
  OptionalBox<Expr> guard;
  NodeList<Stmt> body;

  bool operator==(const MatchCase&) const = default;
};

struct WithItem {
  Range range;
  Box<Expr> context_expr;
  // The target after `as`, an expression because it may be a tuple or an attribute as well as a
  // name.
  OptionalBox<Expr> optional_vars;

  bool operator==(const WithItem&) const = default;
};

// In `[T: int = str]` the bound is `int` and the default is `str`. The other two kinds of type
// parameter have no bound.
struct TypeParamTypeVar { Range range; std::string name; OptionalBox<Expr> bound; OptionalBox<Expr> default_value; bool operator==(const TypeParamTypeVar&) const = default; };
struct TypeParamParamSpec { Range range; std::string name; OptionalBox<Expr> default_value; bool operator==(const TypeParamParamSpec&) const = default; };
struct TypeParamTypeVarTuple { Range range; std::string name; OptionalBox<Expr> default_value; bool operator==(const TypeParamTypeVarTuple&) const = default; };

// Has no kind enum, unlike Stmt and Pattern: visit the variant to tell the three forms apart. A
// new alternative needs a `range` member, or range() stops compiling.
struct TypeParam {
  std::variant<TypeParamTypeVar, TypeParamParamSpec, TypeParamTypeVarTuple> node;

  Range range() const {
    return std::visit([](const auto& n) { return n.range; }, node);
  }
  bool operator==(const TypeParam&) const = default;
};

// A type parameter list `[T, *Ts, **P]`.
struct TypeParams {
  Range range;  // the brackets included
  NodeList<TypeParam> type_params;

  bool operator==(const TypeParams&) const = default;
};

struct Alias {
  Range range;
  std::string name;  // dotted for `import a.b`; "*" for a star import
  std::optional<std::string> asname;

  bool operator==(const Alias&) const = default;
};

// A function definition; `is_async` for `async def`. The range starts at `def` (or
// `async`), as in Python's ast, not at the first decorator.
struct StmtFunctionDef {
  Range range;
  bool is_async = false;
  NodeList<Decorator> decorators;
  std::string name;
  OptionalBox<TypeParams> type_params;
  // Not optional: `def f():` has a parameter list without parameters, whereas type_params is
  // absent when there are no brackets.
  Box<Parameters> parameters;
  OptionalBox<Expr> returns;
  NodeList<Stmt> body;
  bool operator==(const StmtFunctionDef&) const = default;
};
struct StmtClassDef {
  Range range;
  NodeList<Decorator> decorators;
  std::string name;
  OptionalBox<TypeParams> type_params;
  OptionalBox<Arguments> arguments;  // absent when the class has no parentheses
  NodeList<Stmt> body;
  bool operator==(const StmtClassDef&) const = default;
};
struct StmtReturn { Range range; OptionalBox<Expr> value; bool operator==(const StmtReturn&) const = default; };
struct StmtDelete { Range range; NodeList<Expr> targets; bool operator==(const StmtDelete&) const = default; };
// The name is an expression node here, while functions and classes keep theirs as a string.
struct StmtTypeAlias { Range range; Box<Expr> name; OptionalBox<TypeParams> type_params; Box<Expr> value; bool operator==(const StmtTypeAlias&) const = default; };
// One target for each `=`: `a = b = 1` has two targets, but `a, b = pair` has a single tuple
// target.
struct StmtAssign { Range range; NodeList<Expr> targets; Box<Expr> value; bool operator==(const StmtAssign&) const = default; };
// The operator is stored without its `=`, so `x += 1` holds Operator::Add.
struct StmtAugAssign { Range range; Box<Expr> target; Operator op; Box<Expr> value; bool operator==(const StmtAugAssign&) const = default; };
// The value is absent for a bare `x: int`. As in Python's ast, simple is true only for a plain
// name without parentheses: `x: int` is simple, `(x): int` and `a.b: int` are not.
struct StmtAnnAssign { Range range; Box<Expr> target; Box<Expr> annotation; OptionalBox<Expr> value; bool simple = false; bool operator==(const StmtAnnAssign&) const = default; };
struct StmtFor { Range range; bool is_async = false; Box<Expr> target; Box<Expr> iter; NodeList<Stmt> body; NodeList<Stmt> orelse; bool operator==(const StmtFor&) const = default; };
struct StmtWhile { Range range; Box<Expr> test; NodeList<Stmt> body; NodeList<Stmt> orelse; bool operator==(const StmtWhile&) const = default; };
// The chain is flat: `if a: … elif b: … else: …` has two clauses in source order, the last without
// a test. Python's own ast nests each `elif` in the else branch instead.
struct StmtIf { Range range; Box<Expr> test; NodeList<Stmt> body; NodeList<ElifElseClause> elif_else_clauses; bool operator==(const StmtIf&) const = default; };
struct StmtWith { Range range; bool is_async = false; NodeList<WithItem> items; NodeList<Stmt> body; bool operator==(const StmtWith&) const = default; };
struct StmtMatch { Range range; Box<Expr> subject; NodeList<MatchCase> cases; bool operator==(const StmtMatch&) const = default; };
// Both are absent for a bare `raise`; in `raise A from B` the cause is B.
struct StmtRaise { Range range; OptionalBox<Expr> exc; OptionalBox<Expr> cause; bool operator==(const StmtRaise&) const = default; };
// One is_star covers the whole statement, since Python does not let `except` and `except*` mix in
// the same `try`.
struct StmtTry { Range range; NodeList<Stmt> body; NodeList<ExceptHandler> handlers; NodeList<Stmt> orelse; NodeList<Stmt> finalbody; bool is_star = false; bool operator==(const StmtTry&) const = default; };
struct StmtAssert { Range range; Box<Expr> test; OptionalBox<Expr> msg; bool operator==(const StmtAssert&) const = default; };
struct StmtImport { Range range; NodeList<Alias> names; bool operator==(const StmtImport&) const = default; };
// The level counts the leading dots: `from ..a import b` has level 2 and module "a", `from .
// import b` has level 1 and no module, and an absolute import has level 0.
struct StmtImportFrom { Range range; std::optional<std::string> module; NodeList<Alias> names; uint32_t level = 0; bool operator==(const StmtImportFrom&) const = default; };
// Plain strings rather than expressions, so the single names carry no range.
struct StmtGlobal { Range range; std::vector<std::string> names; bool operator==(const StmtGlobal&) const = default; };
struct StmtNonlocal { Range range; std::vector<std::string> names; bool operator==(const StmtNonlocal&) const = default; };
struct StmtExpr { Range range; Box<Expr> value; bool operator==(const StmtExpr&) const = default; };
struct StmtPass { Range range; bool operator==(const StmtPass&) const = default; };
struct StmtBreak { Range range; bool operator==(const StmtBreak&) const = default; };
struct StmtContinue { Range range; bool operator==(const StmtContinue&) const = default; };

enum class StmtKind : uint8_t {
#define STMT_KIND(kind) kind,
#include "common/ast/syntax/stmt_kinds.def"
};

struct Stmt {
  using Node = VariantOfRest<void
#define STMT_KIND(kind) , Stmt##kind
#include "common/ast/syntax/stmt_kinds.def"
                             >;
  Node node;

  // From any of its kinds (a Deferred Stmt converts to Stmt itself instead).
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Stmt> && std::is_constructible_v<Node, T>)
  Stmt(T&& value) : node(std::forward<T>(value)) {}

  StmtKind kind() const { return static_cast<StmtKind>(node.index()); }
  // Relies on every alternative having a member called `range`; one without it fails to compile
  // here.
  Range range() const {
    return std::visit([](const auto& n) { return n.range; }, node);
  }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  // Null when the statement is of another kind, so test the result before use.
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }

  bool operator==(const Stmt&) const = default;
};

// kind() is the alternative's index.
#define STMT_KIND(kind) static_assert(is_alternative_of_kind<Stmt::Node, StmtKind::kind, Stmt##kind>);
#include "common/ast/syntax/stmt_kinds.def"

// A parsed module: its statements in source order.
struct ModModule {
  Range range;
  NodeList<Stmt> body;

  bool operator==(const ModModule&) const = default;
};

}  // namespace vorn::ast
