// The order in which the walk offers children to the hooks, for every statement kind
// and every expression and pattern kind; and that a walk with every hook at its default
// gives back its input, ranges included.

#include <gtest/gtest.h>

#include "transformer_test_support.h"

namespace vorn::ast::testing {
namespace {

struct OrderCase {
  const char* written_as;  // the Python source the tree stands for
  Stmt statement;
  std::string expected_log;
};

Expr store(std::string id) { return name(std::move(id), ExprContext::Store); }

std::vector<OrderCase> statement_cases() {
  std::vector<OrderCase> cases;
  auto add = [&cases](const char* source, Stmt statement, const char* expected) {
    cases.push_back(OrderCase{source, std::move(statement), expected});
  };

  Parameters parameters{R(),
                        {param_with_default("a", name("da"), name("ann_a"))},
                        {param_with_default("p", name("dp"))},
                        param("args", name("ann_args")),
                        {param_with_default("k", name("dk"))},
                        param("kw")};
  add("@d\ndef f[T: b](a: ann_a = da, /, p=dp, *args: ann_args, k=dk, **kw) -> ret:\n    x",
      StmtFunctionDef{R(), false, {Decorator{R(), name("d")}}, "f",
                      TypeParams{R(), {TypeParam{TypeParamTypeVar{R(), "T", name("b"), {}}}}},
                      std::move(parameters), name("ret"), body_of("x")},
      "stmt FunctionDef, decorator, d, type_params, type_param T, b, parameters, da, parameter a, ann_a, "
      "dp, parameter p, parameter args, ann_args, dk, parameter k, parameter kw, stmt Expr, x, ret");
  add("@d\nclass C[T](base, metaclass=m):\n    x",
      StmtClassDef{R(), {Decorator{R(), name("d")}}, "C",
                   TypeParams{R(), {TypeParam{TypeParamTypeVar{R(), "T", {}, {}}}}},
                   Arguments{R(), {name("base")}, {keyword("metaclass", name("m"))}}, body_of("x")},
      "stmt ClassDef, decorator, d, type_params, type_param T, arguments, base, keyword metaclass, m, stmt Expr, x");
  add("class C:\n    x", StmtClassDef{R(), {}, "C", {}, {}, body_of("x")}, "stmt ClassDef, stmt Expr, x");
  add("return v", StmtReturn{R(), name("v")}, "stmt Return, v");
  add("return", StmtReturn{R(), {}}, "stmt Return");
  add("del a, b", StmtDelete{R(), {store("a"), store("b")}}, "stmt Delete, a, b");
  add("type N[T = dt, *Ts = dts, **P = dp] = v",
      StmtTypeAlias{R(), store("N"),
                    TypeParams{R(), {TypeParam{TypeParamTypeVar{R(), "T", {}, name("dt")}},
                                     TypeParam{TypeParamTypeVarTuple{R(), "Ts", name("dts")}},
                                     TypeParam{TypeParamParamSpec{R(), "P", name("dp")}}}},
                    name("v")},
      "stmt TypeAlias, v, type_params, type_param T, dt, type_param Ts, dts, type_param P, dp, N");
  add("a = b = v", StmtAssign{R(), {store("a"), store("b")}, name("v")}, "stmt Assign, v, a, b");
  add("t += v", StmtAugAssign{R(), store("t"), Operator::Add, name("v")}, "stmt AugAssign, v, t");
  add("t: ann = v", StmtAnnAssign{R(), store("t"), name("ann"), name("v"), true}, "stmt AnnAssign, v, ann, t");
  add("for t in it:\n    x\nelse:\n    y", StmtFor{R(), false, store("t"), name("it"), body_of("x"), body_of("y")},
      "stmt For, it, t, stmt Expr, x, stmt Expr, y");
  add("while c:\n    x\nelse:\n    y", StmtWhile{R(), name("c"), body_of("x"), body_of("y")},
      "stmt While, c, stmt Expr, x, stmt Expr, y");
  add("if a:\n    x\nelif b:\n    y\nelse:\n    z",
      StmtIf{R(), name("a"), body_of("x"),
             {ElifElseClause{R(), name("b"), body_of("y")}, ElifElseClause{R(), {}, body_of("z")}}},
      "stmt If, a, stmt Expr, x, elif_else_clause, b, stmt Expr, y, elif_else_clause, stmt Expr, z");
  add("async with a as b, c:\n    x",
      StmtWith{R(), true, {WithItem{R(), name("a"), store("b")}, WithItem{R(), name("c"), {}}}, body_of("x")},
      "stmt With, with_item, a, b, with_item, c, stmt Expr, x");
  add("match s:\n    case [p, *r] if g:\n        x",
      StmtMatch{R(), name("s"),
                {MatchCase{R(), Pattern{PatternMatchSequence{R(), {capture("p"), PatternMatchStar{R(), "r"}}}},
                           name("g"), body_of("x")}}},
      "stmt Match, s, match_case, pattern MatchSequence, pattern MatchAs p, pattern MatchStar, g, stmt Expr, x");
  add("raise e from c", StmtRaise{R(), name("e"), name("c")}, "stmt Raise, e, c");
  add("try:\n    a\nexcept E as n:\n    b\nexcept:\n    c\nelse:\n    d\nfinally:\n    e",
      StmtTry{R(), body_of("a"),
              {ExceptHandler{R(), name("E"), "n", body_of("b")}, ExceptHandler{R(), {}, {}, body_of("c")}},
              body_of("d"), body_of("e"), false},
      "stmt Try, stmt Expr, a, except_handler, E, stmt Expr, b, except_handler, stmt Expr, c, "
      "stmt Expr, d, stmt Expr, e");
  add("assert t, m", StmtAssert{R(), name("t"), name("m")}, "stmt Assert, t, m");
  add("import a, b as c", StmtImport{R(), {alias("a"), alias("b", "c")}}, "stmt Import, alias a, alias b");
  add("from .m import a, b", StmtImportFrom{R(), "m", {alias("a"), alias("b")}, 1},
      "stmt ImportFrom, alias a, alias b");
  add("global g", StmtGlobal{R(), {"g"}}, "stmt Global");
  add("nonlocal n", StmtNonlocal{R(), {"n"}}, "stmt Nonlocal");
  add("pass", StmtPass{R()}, "stmt Pass");
  add("break", StmtBreak{R()}, "stmt Break");
  add("continue", StmtContinue{R()}, "stmt Continue");
  return cases;
}

std::vector<OrderCase> expression_cases() {
  std::vector<OrderCase> cases;
  auto add = [&cases](const char* source, Expr expression, const char* expected) {
    cases.push_back(OrderCase{source, expr_stmt(std::move(expression)), std::string("stmt Expr, ") + expected});
  };
  add("a and b or c", ExprBoolOp{R(), BoolOperator::Or, {ExprBoolOp{R(), BoolOperator::And, {name("a"), name("b")}}, name("c")}},
      "BoolOp, BoolOp, a, b, c");
  add("(y := v)", ExprNamedExpr{R(), store("y"), name("v")}, "NamedExpr, v, y");
  add("a + -b", ExprBinOp{R(), name("a"), Operator::Add, Expr(ExprUnaryOp{R(), UnaryOperator::USub, name("b")})},
      "BinOp, a, UnaryOp, b");
  add("lambda a=d, *, k: body",
      ExprLambda{R(), Parameters{R(), {}, {param_with_default("a", name("d"))}, {}, {param_with_default("k")}, {}}, name("body")},
      "Lambda, parameters, d, parameter a, parameter k, body");
  add("lambda: body", ExprLambda{R(), {}, name("body")}, "Lambda, body");
  add("a if t else b", ExprIfExp{R(), name("t"), name("a"), name("b")}, "IfExp, t, a, b");
  add("{k: v, **m}", ExprDict{R(), {DictItem{name("k"), name("v")}, DictItem{{}, name("m")}}}, "Dict, k, v, m");
  add("{a, b}", ExprSet{R(), {name("a"), name("b")}}, "Set, a, b");
  add("[e for x in xs if c if d]", ExprListComp{R(), name("e"), {comprehension(store("x"), name("xs"), {name("c"), name("d")})}},
      "ListComp, comprehension, xs, x, c, d, e");
  add("{e for x in xs for y in ys}",
      ExprSetComp{R(), name("e"), {comprehension(store("x"), name("xs")), comprehension(store("y"), name("ys"))}},
      "SetComp, comprehension, xs, x, comprehension, ys, y, e");
  add("{k: v for t in ts}", ExprDictComp{R(), name("k"), name("v"), {comprehension(store("t"), name("ts"))}},
      "DictComp, comprehension, ts, t, k, v");
  add("(e async for x in xs)",
      ExprGeneratorExp{R(), name("e"), {Comprehension{R(), store("x"), name("xs"), {}, true}}, true},
      "GeneratorExp, comprehension, xs, x, e");
  add("await a", ExprAwait{R(), name("a")}, "Await, a");
  add("(yield a)", ExprYield{R(), name("a")}, "Yield, a");
  add("(yield)", ExprYield{R(), {}}, "Yield");
  add("(yield from a)", ExprYieldFrom{R(), name("a")}, "YieldFrom, a");
  add("a < b < c", ExprCompare{R(), name("a"), {CmpOperator::Lt, CmpOperator::Lt}, {name("b"), name("c")}},
      "Compare, a, b, c");
  add("f(a, *s, k=v, **kw)",
      ExprCall{R(), name("f"),
               Arguments{R(), {name("a"), ExprStarred{R(), name("s"), ExprContext::Load}},
                         {keyword("k", name("v")), keyword({}, name("kw"))}}},
      "Call, f, arguments, a, Starred, s, keyword k, v, keyword **, kw");
  add("'a' f'b{x:>{w}}'",
      f_string({literal_part("a"), f_part({text("b"), field(name("x"), Elements{text(">"), field(name("w"))})})}),
      "FString, f_string b, text b, field x, x, text >, field w, w");
  add("t'a{x}' t'b'", t_string({t_part({text("a"), field(name("x"))}), t_part({text("b")})}),
      "TString, t_string a, text a, field x, x, t_string b, text b");
  add("'a' 'b'", string_literal({"a", "b"}), "StringLiteral");
  add("b'a'", bytes_literal({"a"}), "BytesLiteral");
  add("True", ExprBooleanLiteral{R(), true}, "BooleanLiteral");
  add("None", ExprNoneLiteral{R()}, "NoneLiteral");
  add("...", ExprEllipsisLiteral{R()}, "EllipsisLiteral");
  add("a.b", ExprAttribute{R(), name("a"), "b", ExprContext::Load}, "Attribute, a");
  add("x[1:2:3]", ExprSubscript{R(), name("x"), Expr(ExprSlice{R(), num("1"), num("2"), num("3")}), ExprContext::Load},
      "Subscript, x, Slice, 1, 2, 3");
  add("x[::]", ExprSubscript{R(), name("x"), Expr(ExprSlice{R(), {}, {}, {}}), ExprContext::Load}, "Subscript, x, Slice");
  add("[a, (b, c)]", ExprList{R(), {name("a"), ExprTuple{R(), {name("b"), name("c")}, ExprContext::Load, true}}, ExprContext::Load},
      "List, a, Tuple, b, c");
  return cases;
}

std::vector<OrderCase> pattern_cases() {
  std::vector<OrderCase> cases;
  // case Point(x, y=0) | {1: a, **rest} | [1, *_] | None | (v as w)
  Pattern alternatives = PatternMatchOr{
      R(),
      {PatternMatchClass{R(), name("Point"),
                         PatternArguments{R(), {capture("x")},
                                          {PatternKeyword{R(), "y", match_value(num("0"))}}}},
       PatternMatchMapping{R(), {num("1")}, {capture("a")}, "rest"},
       PatternMatchSequence{R(), {match_value(num("1")), PatternMatchStar{R(), {}}}},
       PatternMatchSingleton{R(), Singleton::None},
       PatternMatchAs{R(), capture("v"), "w"}}};
  cases.push_back(OrderCase{
      "match s:\n    case Point(x, y=0) | {1: a, **rest} | [1, *_] | None | (v as w):\n        pass",
      StmtMatch{R(), name("s"), {MatchCase{R(), std::move(alternatives), {}, {StmtPass{R()}}}}},
      "stmt Match, s, match_case, pattern MatchOr, pattern MatchClass, Point, pattern_arguments, "
      "pattern MatchAs x, pattern_keyword y, pattern MatchValue, 0, pattern MatchMapping, 1, pattern MatchAs a, "
      "pattern MatchSequence, pattern MatchValue, 1, pattern MatchStar, pattern MatchSingleton, "
      "pattern MatchAs w, pattern MatchAs v, stmt Pass"});
  return cases;
}

std::vector<OrderCase> all_cases() {
  std::vector<OrderCase> cases = statement_cases();
  for (auto& c : expression_cases()) cases.push_back(std::move(c));
  for (auto& c : pattern_cases()) cases.push_back(std::move(c));
  return cases;
}

TEST(TransformerOrder, HooksSeeChildrenInTableOrder) {
  for (auto& c : all_cases()) {
    RecordingTransformer recorder;
    std::vector<Stmt> input;
    input.push_back(std::move(c.statement));
    walk_body(recorder, input);
    EXPECT_EQ(recorder.joined_log(), c.expected_log) << c.written_as;
  }
}

TEST(TransformerOrder, NestedBodiesReachVisitStmtInSourceOrder) {
  // def f():
  //     class C:
  //         if a:
  //             for x in y:
  //                 pass
  //     return
  Stmt loop = StmtFor{R(), false, store("x"), name("y"), {StmtPass{R()}}, {}};
  Stmt branch = StmtIf{R(), name("a"), {std::move(loop)}, {}};
  Stmt cls = StmtClassDef{R(), {}, "C", {}, {}, {std::move(branch)}};
  Stmt fn = StmtFunctionDef{R(), false, {}, "f", {}, Parameters{R(), {}, {}, {}, {}, {}}, {}, {std::move(cls), StmtReturn{R(), {}}}};
  RecordingTransformer recorder;
  walk_body(recorder, {fn});
  EXPECT_EQ(recorder.joined_log(),
            "stmt FunctionDef, parameters, stmt ClassDef, stmt If, a, stmt For, y, x, stmt Pass, stmt Return");
}

TEST(TransformerOrder, EmptyBodyGivesEmptyListWithoutHookCalls) {
  RecordingTransformer recorder;
  EXPECT_TRUE(walk_body(recorder, {}).empty());
  EXPECT_TRUE(recorder.log.empty());
}

TEST(TransformerIdentity, DefaultHooksGiveBackEveryKindUnchanged) {
  std::vector<Stmt> module;
  for (auto& c : all_cases()) module.push_back(std::move(c.statement));
  const std::vector<Stmt> original = module;

  IdentityTransformer identity;
  std::vector<Stmt> walked = walk_body(identity, module);
  EXPECT_EQ(walked, original);
  EXPECT_EQ(module, original);  // the input list survives the walk

  // The recording transformer walks with the default walkers as well.
  RecordingTransformer recorder;
  EXPECT_EQ(walk_body(recorder, module), original);
}

TEST(TransformerIdentity, StringValuesKeepTheirShape) {
  std::vector<Expr> strings = {string_literal({"a"}), string_literal({"a", "b"}), bytes_literal({"a"}),
                               bytes_literal({"a", "b", "c"}), f_string({f_part({text("a")})}),
                               f_string({literal_part("a"), f_part({field(name("x"))})}),
                               t_string({t_part({field(name("x"))})}),
                               t_string({t_part({text("a")}), t_part({text("b")})})};
  IdentityTransformer identity;
  for (const Expr& expression : strings) {
    std::optional<Expr> walked = walk_expr(identity, expression);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(*walked, expression);
    auto concatenated = [](const Expr& e) {
      return std::visit(
          [](const auto& n) {
            if constexpr (requires { n.value.is_concatenated(); }) return n.value.is_concatenated();
            return false;
          },
          e.node);
    };
    EXPECT_EQ(concatenated(*walked), concatenated(expression));
  }
}

}  // namespace
}  // namespace vorn::ast::testing
