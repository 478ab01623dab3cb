// The order in which the walk offers children to the hooks, for every statement kind
// and every expression and pattern kind; and that a walk with every hook at its default
// gives back its input, ranges included.

#include <type_traits>

#include <gtest/gtest.h>

#include "transformer_test_support.h"

namespace vorn::ast::testing {
namespace {

// A piece of Python source and the hook log its walk must give, entries joined by ", ". The log is
// in visiting order, which is often not source order: `a = b = v` gives v before a and b because
// the value is walked first.
struct OrderCase {
  const char* source;
  // Compared as a whole string, so an extra, missing or swapped entry fails the case. A parameter
  // is logged after its default and before its annotation, as in "da, parameter a, ann_a".
  const char* expected_log;
};

// Names are logged as themselves, numbers as written, other expressions by kind.
const OrderCase kStatementCases[] = {
    {"@d\ndef f[T: b](a: ann_a = da, /, p=dp, *args: ann_args, k=dk, **kw) -> ret:\n    x",
     "stmt FunctionDef, decorator, d, type_params, type_param T, b, parameters, da, parameter a, ann_a, "
     "dp, parameter p, parameter args, ann_args, dk, parameter k, parameter kw, stmt Expr, x, ret"},
    {"@d\nclass C[T](base, metaclass=m):\n    x",
     "stmt ClassDef, decorator, d, type_params, type_param T, arguments, base, keyword metaclass, m, stmt Expr, x"},
    {"class C:\n    x", "stmt ClassDef, stmt Expr, x"},
    {"return v", "stmt Return, v"},
    {"return", "stmt Return"},
    {"del a, b", "stmt Delete, a, b"},
    {"type N[T = dt, *Ts = dts, **P = dp] = v",
     "stmt TypeAlias, v, type_params, type_param T, dt, type_param Ts, dts, type_param P, dp, N"},
    {"a = b = v", "stmt Assign, v, a, b"},
    {"t += v", "stmt AugAssign, v, t"},
    {"t: ann = v", "stmt AnnAssign, v, ann, t"},
    {"for t in it:\n    x\nelse:\n    y", "stmt For, it, t, stmt Expr, x, stmt Expr, y"},
    {"while c:\n    x\nelse:\n    y", "stmt While, c, stmt Expr, x, stmt Expr, y"},
    {"if a:\n    x\nelif b:\n    y\nelse:\n    z",
     "stmt If, a, stmt Expr, x, elif_else_clause, b, stmt Expr, y, elif_else_clause, stmt Expr, z"},
    {"async def f():\n    async with a as b, c:\n        x",
     "stmt FunctionDef, parameters, stmt With, with_item, a, b, with_item, c, stmt Expr, x"},
    {"match s:\n    case [p, *r] if g:\n        x",
     "stmt Match, s, match_case, pattern MatchSequence, pattern MatchAs p, pattern MatchStar, g, stmt Expr, x"},
    {"raise e from c", "stmt Raise, e, c"},
    {"try:\n    a\nexcept E as n:\n    b\nexcept:\n    c\nelse:\n    d\nfinally:\n    e",
     "stmt Try, stmt Expr, a, except_handler, E, stmt Expr, b, except_handler, stmt Expr, c, stmt Expr, d, stmt Expr, e"},
    {"try:\n    a\nexcept* E, F:\n    b", "stmt Try, stmt Expr, a, except_handler, Tuple, E, F, stmt Expr, b"},
    {"assert t, m", "stmt Assert, t, m"},
    {"import a, b as c", "stmt Import, alias a, alias b"},
    {"from .m import a, b", "stmt ImportFrom, alias a, alias b"},
    {"global g", "stmt Global"},
    {"nonlocal n", "stmt Nonlocal"},
    {"pass", "stmt Pass"},
    {"break", "stmt Break"},
    {"continue", "stmt Continue"},
    {"def f():\n    class C:\n        if a:\n            for x in y:\n                pass\n    return",
     "stmt FunctionDef, parameters, stmt ClassDef, stmt If, a, stmt For, y, x, stmt Pass, stmt Return"},
};

// Each written as an expression statement; the log starts with "stmt Expr".
const OrderCase kExpressionCases[] = {
    {"a and b or c", "BoolOp, BoolOp, a, b, c"},
    {"(y := v)", "NamedExpr, v, y"},
    {"a + -b", "BinOp, a, UnaryOp, b"},
    {"lambda a=d, *, k: body", "Lambda, parameters, d, parameter a, parameter k, body"},
    {"lambda: body", "Lambda, body"},
    {"a if t else b", "IfExp, t, a, b"},
    {"{k: v, **m}", "Dict, k, v, m"},
    {"{a, b}", "Set, a, b"},
    {"[e for x in xs if c if d]", "ListComp, comprehension, xs, x, c, d, e"},
    {"{e for x in xs for y in ys}", "SetComp, comprehension, xs, x, comprehension, ys, y, e"},
    {"{k: v for t in ts}", "DictComp, comprehension, ts, t, k, v"},
    {"(e async for x in xs)", "GeneratorExp, comprehension, xs, x, e"},
    {"await a", "Await, a"},
    {"(yield a)", "Yield, a"},
    {"(yield)", "Yield"},
    {"(yield from a)", "YieldFrom, a"},
    {"a < b < c", "Compare, a, b, c"},
    {"f(a, *s, k=v, **kw)", "Call, f, arguments, a, Starred, s, keyword k, v, keyword **, kw"},
    {"'a' f'b{x:>{w}}'", "FString, f_string b, text b, field x, x, text >, field w, w"},
    {"t'a{x}' t'b'", "TString, t_string a, text a, field x, x, t_string b, text b"},
    {"'a' 'b'", "StringLiteral"},
    {"b'a'", "BytesLiteral"},
    {"True", "BooleanLiteral"},
    {"None", "NoneLiteral"},
    {"...", "EllipsisLiteral"},
    {"a.b", "Attribute, a"},
    {"x[1:2:3]", "Subscript, x, Slice, 1, 2, 3"},
    {"x[::]", "Subscript, x, Slice"},
    {"[a, (b, c)]", "List, a, Tuple, b, c"},
};

// A pattern needs a match statement around it, so these logs are written in full from "stmt
// Match". In `(v as w)` the outer capture w is logged before the inner v, and a class pattern logs
// its class name before its arguments. The name in `**rest` gets no entry of its own.
const OrderCase kPatternCases[] = {
    {"match s:\n    case Point(x, y=0) | {1: a, **rest} | [1, *_] | None | (v as w):\n        pass",
     "stmt Match, s, match_case, pattern MatchOr, pattern MatchClass, Point, pattern_arguments, "
     "pattern MatchAs x, pattern_keyword y, pattern MatchValue, 0, pattern MatchMapping, 1, pattern MatchAs a, "
     "pattern MatchSequence, pattern MatchValue, 1, pattern MatchStar, pattern MatchSingleton, "
     "pattern MatchAs w, pattern MatchAs v, stmt Pass"},
};

std::string logged_walk(const std::string& source) {
  RecordingTransformer recorder;
  // Only the log matters here, so the walked tree is dropped. Each call has a new recorder, which
  // keeps entries of one case out of the next.
  walk_body(recorder, parse(source));
  return recorder.joined_log();
}

TEST(TransformerOrder, StatementChildrenInTableOrder) {
  for (const auto& c : kStatementCases) EXPECT_EQ(logged_walk(c.source), c.expected_log) << c.source;
}

TEST(TransformerOrder, ExpressionChildrenInTableOrder) {
  for (const auto& c : kExpressionCases) {
    // The prefix is added here because each source is wrapped in an expression statement: for
    // `a.b` the full log is "stmt Expr, Attribute, a".
    EXPECT_EQ(logged_walk(c.source), std::string("stmt Expr, ") + c.expected_log) << c.source;
  }
}

TEST(TransformerOrder, PatternChildrenInTableOrder) {
  for (const auto& c : kPatternCases) EXPECT_EQ(logged_walk(c.source), c.expected_log) << c.source;
}

// Hooks are plain member functions reached through the transformer's own type: no
// virtual table, so a transformer with no state of its own is empty.
static_assert(!std::is_polymorphic_v<IdentityTransformer>);
// A non-static data member added to the transformer or to a base of it fails this at compile time.
static_assert(std::is_empty_v<IdentityTransformer>);

TEST(TransformerOrder, EmptyBodyGivesEmptyListWithoutHookCalls) {
  RecordingTransformer recorder;
  // The braces make an empty statement list. The log checked next must be empty too, so no hook is
  // called for the body as such.
  EXPECT_TRUE(walk_body(recorder, {}).empty());
  EXPECT_TRUE(recorder.log.empty());
}

TEST(TransformerIdentity, DefaultHooksGiveBackEveryKindUnchanged) {
  // All tables are joined into one module, so a single comparison covers each kind they list.
  // Sources such as `return v` and `break` stand at module level, so the parser has to accept them
  // there.
  std::string module_source;
  // The newline ends the case, and the next source starts at column zero, which closes any open
  // block.
  for (const auto& c : kStatementCases) module_source += std::string(c.source) + "\n";
  for (const auto& c : kExpressionCases) module_source += std::string(c.source) + "\n";
  for (const auto& c : kPatternCases) module_source += std::string(c.source) + "\n";
  const NodeList<Stmt> module = parse(module_source);
  // Taken before the walk, so that the check on module below compares it with its earlier state
  // and not with itself.
  const NodeList<Stmt> original = module;

  IdentityTransformer identity;
  EXPECT_EQ(walk_body(identity, module), original);
  EXPECT_EQ(module, original);  // the input list survives the walk

  // The recording transformer walks with the default walkers as well.
  RecordingTransformer recorder;
  // Nothing is put in its removal set, so recording alone must leave the tree as it was.
  EXPECT_EQ(walk_body(recorder, module), original);
}

TEST(TransformerIdentity, StringValuesKeepTheirShape) {
  // Single and concatenated literals appear side by side, because a walk that rebuilds the value
  // could turn one shape into the other while keeping the parts.
  for (const char* source : {"'a'", "'a' 'b'", "b'a'", "b'a' b'b' b'c'", "f'a'", "'a' f'{x}'", "f'{x}' 'a' f'b'",
                             "t'{x}'", "t'a' t'b'", "f'{x!r:>{w}}'", "f'{x=}'"}) {
    NodeList<Stmt> module = parse(source);
    ASSERT_EQ(module.size(), 1u) << source;
    // Each source is one expression statement, so the pointer from as is used without a null
    // check.
    const Expr& expression = *module[0].as<StmtExpr>()->value;
    IdentityTransformer identity;
    std::optional<Expr> walked = walk_expr(identity, expression);
    // An empty result would mean that the expression was removed, which default hooks must not do.
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(*walked, expression) << source;
    // Tells whether the expression's value is a concatenation: true for `'a' 'b'`, false for
    // `'a'`.
    auto concatenated = [](const Expr& e) {
      return std::visit(
          [](const auto& n) {
            // The requires test keeps this compiling for node types without such a value, which
            // fall through to false. Both returns are bool because std::visit needs one result
            // type for all alternatives.
            if constexpr (requires { n.value.is_concatenated(); }) return n.value.is_concatenated();
            return false;
          },
          e.node);
    };
    // Checked separately from the equality above, so the shape is covered whatever operator==
    // compares.
    EXPECT_EQ(concatenated(*walked), concatenated(expression)) << source;
  }
}

}  // namespace
}  // namespace vorn::ast::testing
