// What a hook's removal of a node does for each shape of child: a list element is left
// out, an optional child becomes absent, a required child stops the walk with its message.

#include <functional>

#include <gtest/gtest.h>

#include "common/errors/fatal_error.h"
#include "transformer_test_support.h"

namespace vorn::ast::testing {
namespace {

// A name with Store context, used below for names that are bound or stand as targets.
Expr store(std::string id) { return name(std::move(id), ExprContext::Store); }

// Gives access to the concrete node inside a statement. The pointer from as is not checked, so
// Node must be the kind the statement holds, and the reference lives only as long as the
// statement.
template <class Node>
Node& node_of(Stmt& statement) {
  return *statement.as<Node>();
}
// Goes through the expression statement to the expression it holds; both kinds must match, since
// neither pointer is checked.
template <class Node>
Node& expr_of(Stmt& statement) {
  return *statement.as<StmtExpr>()->value->as<Node>();
}

// One removal to try. The test walks statement with the labels in remove, and compares the result
// with a copy of statement that expected_change has edited by hand.
struct RemovalCase {
  // Used only to name the case in failure output. It is not parsed, and the tree may be simpler
  // than the text, for example with an empty handler body.
  const char* written_as;
  Stmt statement;
  // Labels as the recording transformer logs them, such as "v", "keyword k" or "stmt Pass". A
  // label removes each node that matches it, so names within a case are distinct unless several
  // nodes are meant to go.
  std::set<std::string> remove;
  std::function<void(Stmt&)> expected_change;  // applied to a copy of the input
};

std::vector<RemovalCase> removal_cases() {
  std::vector<RemovalCase> cases;
  auto add = [&cases](const char* source, Stmt statement, std::set<std::string> remove, std::function<void(Stmt&)> change) {
    cases.push_back(RemovalCase{source, std::move(statement), std::move(remove), std::move(change)});
  };
  // ----- list children: removed elements are left out -----
  add("a = b = v", StmtAssign{R(), {store("a"), store("b")}, name("v")}, {"a"},
      [](Stmt& s) { node_of<StmtAssign>(s).targets.erase(node_of<StmtAssign>(s).targets.begin()); });
  // Losing both targets leaves the statement in place with an empty list; the walk does not drop
  // it for having nothing to delete.
  add("del a, b", StmtDelete{R(), {store("a"), store("b")}}, {"a", "b"},
      [](Stmt& s) { node_of<StmtDelete>(s).targets.clear(); });
  // One operand is left, and the BoolOp stays around it instead of being replaced by a.
  add("a and b", expr_stmt(ExprBoolOp{R(), BoolOperator::And, {name("a"), name("b")}}), {"b"},
      [](Stmt& s) { expr_of<ExprBoolOp>(s).values.pop_back(); });
  // Only the comparators are filtered. The two operators stay, so the result has one comparator,
  // c, and two operators.
  add("a < b < c", expr_stmt(ExprCompare{R(), name("a"), {CmpOperator::Lt, CmpOperator::Lt}, {name("b"), name("c")}}), {"b"},
      [](Stmt& s) { auto& c = expr_of<ExprCompare>(s); c.comparators.erase(c.comparators.begin()); });
  // A key is an optional child, so the item stays with its value and an absent key, the same form
  // as `**v`.
  add("{k: v}", expr_stmt(ExprDict{R(), {DictItem{name("k"), name("v")}}}), {"k"},
      [](Stmt& s) { expr_of<ExprDict>(s).items[0].key.reset(); });
  // Positional and keyword arguments sit in separate lists, each filtered by itself, so b remains
  // and the keywords end up empty.
  add("f(a, k=v, b)", expr_stmt(ExprCall{R(), name("f"), Arguments{R(), {name("a"), name("b")}, {keyword("k", name("v"))}}}),
      {"a", "keyword k"},
      [](Stmt& s) { auto& args = expr_of<ExprCall>(s).arguments; args.args.erase(args.args.begin()); args.keywords.clear(); });
  add("def f(a=d, b=e, *args, k=1, **kw): pass",
      StmtFunctionDef{R(), false, {}, "f", {},
                      Parameters{R(), {}, {param_with_default("a", name("d")), param_with_default("b", name("e"))},
                                 param("args"), {param_with_default("k", num("1"))}, param("kw")},
                      {}, {StmtPass{R()}}},
      {"parameter a", "parameter args", "parameter k", "parameter kw"},
      [](Stmt& s) {
        // The two lists lose the matching element, while `*args` and `**kw` are optional children
        // and become absent. Parameter b matches no label and stays.
        auto& p = *node_of<StmtFunctionDef>(s).parameters;
        p.args.erase(p.args.begin());
        p.vararg.reset();
        p.kwonlyargs.clear();
        p.kwarg.reset();
      });
  // The label of a decorator carries no name, so this one entry removes both.
  add("@d\n@e\nclass C: pass", StmtClassDef{R(), {Decorator{R(), name("d")}, Decorator{R(), name("e")}}, "C", {}, {}, {StmtPass{R()}}},
      {"decorator"}, [](Stmt& s) { node_of<StmtClassDef>(s).decorators.clear(); });
  // An emptied body stays empty: no `pass` is put in to stand for the removed statements.
  add("def f():\n    a\n    b", StmtFunctionDef{R(), false, {}, "f", {}, Parameters{R(), {}, {}, {}, {}, {}}, {}, {expr_stmt(name("a")), StmtPass{R()}}},
      {"stmt Expr", "stmt Pass"}, [](Stmt& s) { node_of<StmtFunctionDef>(s).body.clear(); });
  add("with a, b: pass", StmtWith{R(), false, {WithItem{R(), name("a"), {}}, WithItem{R(), name("b"), {}}}, {StmtPass{R()}}},
      {"with_item"}, [](Stmt& s) { node_of<StmtWith>(s).items.clear(); });
  // The try statement remains although it then has neither a handler nor a finally body.
  add("try: pass\nexcept E: pass", StmtTry{R(), {StmtPass{R()}}, {ExceptHandler{R(), name("E"), {}, {}}}, {}, {}, false},
      {"except_handler"}, [](Stmt& s) { node_of<StmtTry>(s).handlers.clear(); });
  // `_` is written as a capture with neither an inner pattern nor a name.
  add("match s:\n    case _: pass", StmtMatch{R(), name("s"), {MatchCase{R(), Pattern{PatternMatchAs{R(), {}, {}}}, {}, {}}}},
      {"match_case"}, [](Stmt& s) { node_of<StmtMatch>(s).cases.clear(); });
  add("import a, b", StmtImport{R(), {alias("a"), alias("b")}}, {"alias a", "alias b"},
      [](Stmt& s) { node_of<StmtImport>(s).names.clear(); });
  // The clause loses its test but is not dropped. A clause without a test is the form of `else`,
  // here still followed by the clause for c.
  add("if a: pass\nelif b: pass\nelif c: pass",
      StmtIf{R(), name("a"), {}, {ElifElseClause{R(), name("b"), {}}, ElifElseClause{R(), name("c"), {}}}}, {"b"},
      [](Stmt& s) { node_of<StmtIf>(s).elif_else_clauses[0].test.reset(); });
  // Removing one type parameter shortens the list and keeps the type_params node, unlike removing
  // "type_params" itself further down.
  add("type A[T, U] = v", StmtTypeAlias{R(), store("A"), TypeParams{R(), {TypeParam{TypeParamTypeVar{R(), "T", {}, {}}}, TypeParam{TypeParamTypeVar{R(), "U", {}, {}}}}}, name("v")},
      {"type_param T"}, [](Stmt& s) { auto& l = node_of<StmtTypeAlias>(s).type_params->type_params; l.erase(l.begin()); });
  // The condition belongs to the second generator, so only that one's list is emptied; the
  // comprehension around it stays.
  add("[e for x in xs for y in ys if c]",
      expr_stmt(ExprListComp{R(), name("e"), {comprehension(store("x"), name("xs")), comprehension(store("y"), name("ys"), {name("c")})}}),
      {"c"}, [](Stmt& s) { expr_of<ExprListComp>(s).generators[1].ifs.clear(); });
  // Covers the three pattern holders at once. The label for capture x matches in both the sequence
  // and the class pattern, so both lose it.
  add("match s:\n    case {1: a, 2: b} | [x] | P(x, k=y): pass",
      StmtMatch{R(), name("s"),
                {MatchCase{R(),
                           Pattern{PatternMatchOr{R(),
                                                  {PatternMatchMapping{R(), {num("1"), num("2")}, {capture("a"), capture("b")}, {}},
                                                   PatternMatchSequence{R(), {capture("x")}},
                                                   PatternMatchClass{R(), name("P"), PatternArguments{R(), {capture("x")}, {PatternKeyword{R(), "k", capture("y")}}}}}}},
                           {}, {}}}},
      {"1", "pattern MatchAs b", "pattern MatchAs x", "pattern_keyword k"},
      [](Stmt& s) {
        // The mapping starts as keys 1, 2 and patterns a, b. Dropping key 1 and pattern b leaves
        // key 2 beside pattern a, which belonged to different pairs.
        auto& alternatives = node_of<StmtMatch>(s).cases[0].pattern->as<PatternMatchOr>()->patterns;
        auto& mapping = *alternatives[0].as<PatternMatchMapping>();
        mapping.keys.erase(mapping.keys.begin());  // keys and patterns filtered independently
        mapping.patterns.pop_back();
        alternatives[1].as<PatternMatchSequence>()->patterns.clear();
        auto& arguments = alternatives[2].as<PatternMatchClass>()->arguments;
        arguments.patterns.clear();
        arguments.keywords.clear();
      });
  // The alternatives are a list, so the or-pattern survives with none left, even though a case
  // must have a pattern.
  add("match s:\n    case (1 | 2): pass",
      StmtMatch{R(), name("s"), {MatchCase{R(), Pattern{PatternMatchOr{R(), {match_value(num("1")), match_value(num("2"))}}}, {}, {}}}},
      {"pattern MatchValue"}, [](Stmt& s) { node_of<StmtMatch>(s).cases[0].pattern->as<PatternMatchOr>()->patterns.clear(); });

  // ----- optional children: removed ones become absent -----
  add("return v", StmtReturn{R(), name("v")}, {"v"}, [](Stmt& s) { node_of<StmtReturn>(s).value.reset(); });
  // Both children go independently, which leaves the form of a bare `raise`.
  add("raise e from c", StmtRaise{R(), name("e"), name("c")}, {"e", "c"},
      [](Stmt& s) { node_of<StmtRaise>(s).exc.reset(); node_of<StmtRaise>(s).cause.reset(); });
  add("assert t, m", StmtAssert{R(), name("t"), name("m")}, {"m"}, [](Stmt& s) { node_of<StmtAssert>(s).msg.reset(); });
  // Unlike a plain assignment, whose value is required, an annotated one may lose its value and
  // becomes `t: ann`.
  add("t: ann = v", StmtAnnAssign{R(), store("t"), name("ann"), name("v"), true}, {"v"},
      [](Stmt& s) { node_of<StmtAnnAssign>(s).value.reset(); });
  // Three optional children at different depths. Removing "type_params" takes the whole node with
  // T inside it, so the field is absent and not an empty list.
  add("def f[T](a: ann) -> r: pass",
      StmtFunctionDef{R(), false, {}, "f", TypeParams{R(), {TypeParam{TypeParamTypeVar{R(), "T", {}, {}}}}},
                      Parameters{R(), {}, {param_with_default("a", {}, name("ann"))}, {}, {}, {}}, name("r"), {StmtPass{R()}}},
      {"type_params", "ann", "r"},
      [](Stmt& s) {
        auto& f = node_of<StmtFunctionDef>(s);
        f.type_params.reset();
        f.parameters->args[0].parameter.annotation.reset();
        f.returns.reset();
      });
  // A class can do without its argument list, whereas the same removal from a call stops the walk,
  // as the stop cases show.
  add("class C(B): pass", StmtClassDef{R(), {}, "C", {}, Arguments{R(), {name("B")}, {}}, {StmtPass{R()}}}, {"arguments"},
      [](Stmt& s) { node_of<StmtClassDef>(s).arguments.reset(); });
  // The bound and the defaults are separate optional children, so each is cleared while T and Ts
  // stay in the list.
  add("type A[T: b = d, *Ts = e] = v",
      StmtTypeAlias{R(), store("A"), TypeParams{R(), {TypeParam{TypeParamTypeVar{R(), "T", name("b"), name("d")}}, TypeParam{TypeParamTypeVarTuple{R(), "Ts", name("e")}}}}, name("v")},
      {"b", "d", "e"},
      [](Stmt& s) {
        auto& l = node_of<StmtTypeAlias>(s).type_params->type_params;
        // std::get throws if the entry holds another kind of type parameter, so the indexes here
        // must match the order in the tree above.
        std::get<TypeParamTypeVar>(l[0].node).bound.reset();
        std::get<TypeParamTypeVar>(l[0].node).default_value.reset();
        std::get<TypeParamTypeVarTuple>(l[1].node).default_value.reset();
      });
  // The name n is a plain string and not a child offered to a hook, so it stays when the exception
  // type goes.
  add("try: pass\nexcept E: pass", StmtTry{R(), {StmtPass{R()}}, {ExceptHandler{R(), name("E"), "n", {}}}, {}, {}, false}, {"E"},
      [](Stmt& s) { node_of<StmtTry>(s).handlers[0].type.reset(); });
  add("with a as b: pass", StmtWith{R(), false, {WithItem{R(), name("a"), store("b")}}, {StmtPass{R()}}}, {"b"},
      [](Stmt& s) { node_of<StmtWith>(s).items[0].optional_vars.reset(); });
  // The pattern inside a capture is optional, while the pattern of the case itself is required and
  // has its own stop case.
  add("match s:\n    case [p] as n if g: pass",
      StmtMatch{R(), name("s"), {MatchCase{R(), Pattern{PatternMatchAs{R(), Pattern{PatternMatchSequence{R(), {capture("p")}}}, "n"}}, name("g"), {}}}},
      {"pattern MatchSequence", "g"},
      [](Stmt& s) {
        auto& c = node_of<StmtMatch>(s).cases[0];
        c.pattern->as<PatternMatchAs>()->pattern.reset();  // a capture of `n`
        c.guard.reset();
      });
  // A lambda may lose its parameters node and become `lambda: b`; for a function definition the
  // same removal is a stop.
  add("lambda a: b", expr_stmt(ExprLambda{R(), Parameters{R(), {}, {param_with_default("a")}, {}, {}, {}}, name("b")}), {"parameters"},
      [](Stmt& s) { expr_of<ExprLambda>(s).parameters.reset(); });
  add("(yield v)", expr_stmt(ExprYield{R(), name("v")}), {"v"}, [](Stmt& s) { expr_of<ExprYield>(s).value.reset(); });
  // With all three bounds gone the slice node is still there, as in `x[:]`. Removing the whole
  // index of a subscript stops the walk instead.
  add("x[a:b:c]", expr_stmt(ExprSubscript{R(), name("x"), Expr(ExprSlice{R(), name("a"), name("b"), name("c")}), ExprContext::Load}),
      {"a", "b", "c"},
      [](Stmt& s) {
        auto& slice = *expr_of<ExprSubscript>(s).slice->as<ExprSlice>();
        slice.lower.reset();
        slice.upper.reset();
        slice.step.reset();
      });
  return cases;
}

TEST(TransformerRemoval, EachShapeOfChild) {
  for (auto& c : removal_cases()) {
    // Copies are deep, so editing expected leaves c.statement untouched for the walk below.
    Stmt expected = c.statement;
    c.expected_change(expected);
    RecordingTransformer remover;
    remover.remove = c.remove;
    NodeList<Stmt> walked = walk_body(remover, {c.statement});
    // Each case removes something under the statement and not the statement itself, so exactly one
    // must come back. The assertion also guards the index in the next check.
    ASSERT_EQ(walked.size(), 1u) << c.written_as;
    EXPECT_EQ(walked[0], expected) << c.written_as << "\nlog: " << remover.joined_log();
  }
}

TEST(TransformerRemoval, RemovedStatementsAreDroppedFromTheBody) {
  // The removed statements stand at both ends of the list, with the kept one between them.
  NodeList<Stmt> module = {StmtPass{R()}, expr_stmt(name("a")), StmtPass{R()}};
  RecordingTransformer remover;
  remover.remove = {"stmt Pass"};
  NodeList<Stmt> walked = walk_body(remover, module);
  ASSERT_EQ(walked.size(), 1u);
  EXPECT_EQ(walked[0], module[1]);
  // The walk returns a new list; the one passed in still has all three statements.
  EXPECT_EQ(module.size(), 3u);
}

TEST(TransformerRemoval, DictValueIsVisitedAfterItsKeyIsRemoved) {
  RecordingTransformer remover;
  remover.remove = {"k"};
  walk_body(remover, {expr_stmt(ExprDict{R(), {DictItem{name("k"), name("v")}}})});
  // k is in the log although it is removed, because the hook records a node before dropping it.
  // The v after it shows that losing the key does not skip the value.
  EXPECT_EQ(remover.joined_log(), "stmt Expr, Dict, k, v");
}

TEST(TransformerRemoval, ParameterDefaultIsVisitedBeforeItsParameterIsRemoved) {
  RecordingTransformer remover;
  remover.remove = {"parameter a"};
  walk_body(remover, {expr_stmt(ExprLambda{R(), Parameters{R(), {}, {param_with_default("a", name("d"), name("ann"))}, {}, {}, {}}, name("b")})});
  // The default d is walked before the hook sees the parameter. The removal comes next, so the
  // annotation is not reached and "ann" is missing, while the lambda's body is still walked.
  EXPECT_EQ(remover.joined_log(), "stmt Expr, Lambda, parameters, d, parameter a, b");
}

// A removal that must end the walk with a FatalError, since the parent cannot exist without the
// child.
struct StopCase {
  Stmt statement;
  // A single label, which is also the entry the log must end with when the walk stops.
  const char* remove;
  // Must equal the error text exactly, so a change to the walker's wording has to be made here
  // too.
  const char* message;
};

std::vector<StopCase> stop_cases() {
  // These three helpers wrap an expression, a parameters node or a pattern in the smallest
  // statement that can hold it, leaving bodies empty so that nothing else adds to the log.
  auto e = [](Expr expression) { return expr_stmt(std::move(expression)); };
  auto fn = [](Parameters parameters) {
    return Stmt(StmtFunctionDef{R(), false, {}, "f", {}, std::move(parameters), {}, {}});
  };
  auto match_case = [](Pattern pattern) {
    return Stmt(StmtMatch{R(), name("s"), {MatchCase{R(), std::move(pattern), {}, {}}}});
  };
  std::vector<StopCase> cases;
  auto add = [&cases](Stmt statement, const char* remove, const char* message) {
    cases.push_back(StopCase{std::move(statement), remove, message});
  };
  // statements and the nodes under them
  add(fn(Parameters{R(), {}, {}, {}, {}, {}}), "parameters", "Cannot remove parameters from func def");
  // The first stop ends the walk, so each required child needs a case of its own. The value is
  // walked before the name, so this case never reaches N and the next one passes v first.
  add(StmtTypeAlias{R(), store("N"), {}, name("v")}, "v", "Cannot remove value from type alias");
  add(StmtTypeAlias{R(), store("N"), {}, name("v")}, "N", "Cannot remove name from type alias");
  add(StmtAssign{R(), {store("t")}, name("v")}, "v", "Cannot remove value from assignment");
  add(StmtAugAssign{R(), store("t"), Operator::Add, name("v")}, "v", "Cannot remove value from augmented assignment");
  add(StmtAugAssign{R(), store("t"), Operator::Add, name("v")}, "t", "Cannot remove target from augmented assignment");
  add(StmtAnnAssign{R(), store("t"), name("ann"), {}, true}, "ann", "Cannot remove annotation from annotated assignment");
  add(StmtAnnAssign{R(), store("t"), name("ann"), {}, true}, "t", "Cannot remove target from annotated assignment");
  // The iterable is walked before the target. Removing it stops the walk before t is offered, and
  // the next case removes t after it has been kept.
  add(StmtFor{R(), false, store("t"), name("it"), {}, {}}, "it", "Cannot remove iter from for statement");
  add(StmtFor{R(), false, store("t"), name("it"), {}, {}}, "t", "Cannot remove target from for statement");
  add(StmtWhile{R(), name("c"), {}, {}}, "c", "Cannot remove test from while statement");
  add(StmtIf{R(), name("c"), {}, {}}, "c", "Cannot remove test from if statement");
  add(StmtMatch{R(), name("s"), {}}, "s", "Cannot remove subject from match statement");
  add(StmtAssert{R(), name("c"), {}}, "c", "Cannot remove test from assertion");
  // An expression statement cannot lose its expression. This stop carries an empty message, and
  // the test asks for exactly that.
  add(e(name("x")), "x", "");
  // A decorator can be removed as a whole, as shown above, but it cannot stay without its
  // expression.
  add(StmtClassDef{R(), {Decorator{R(), name("d")}}, "C", {}, {}, {}}, "d", "Cannot remove expression from decorator");
  add(match_case(capture("p")), "pattern MatchAs p", "Cannot expect pattern from match case");
  // The context expression is required, in contrast to the `as` target of the same item, which may
  // become absent.
  add(StmtWith{R(), false, {WithItem{R(), name("a"), {}}}, {}}, "a", "Cannot remove context expression from with item");
  add(e(ExprCall{R(), name("f"), Arguments{R(), {}, {keyword("k", name("v"))}}}), "v", "Cannot remove value from keyword");
  // expressions
  add(e(ExprNamedExpr{R(), store("y"), name("v")}), "v", "Cannot remove value from named expression");
  add(e(ExprNamedExpr{R(), store("y"), name("v")}), "y", "Cannot remove target from named expression");
  add(e(ExprBinOp{R(), name("l"), Operator::Add, name("r")}), "l", "Cannot remove left from binary operation");
  add(e(ExprBinOp{R(), name("l"), Operator::Add, name("r")}), "r", "Cannot remove right from binary operation");
  add(e(ExprUnaryOp{R(), UnaryOperator::Not, name("o")}), "o", "Cannot remove operand from unary operation");
  add(e(ExprLambda{R(), {}, name("b")}), "b", "Cannot remove body from lambda expression");
  add(e(ExprIfExp{R(), name("t"), name("b"), name("o")}), "t", "Cannot remove test from if expression");
  add(e(ExprIfExp{R(), name("t"), name("b"), name("o")}), "b", "Cannot remove body from if expression");
  add(e(ExprIfExp{R(), name("t"), name("b"), name("o")}), "o", "Cannot remove orelse from if expression");
  // The key is absent, as in `{**v}`, so the value is the first child walked; it is required with
  // or without a key.
  add(e(ExprDict{R(), {DictItem{{}, name("v")}}}), "v", "Cannot remove value from dictionary item");
  // The generators are walked before the element, so x and xs are already in the log when e stops
  // the walk.
  add(e(ExprListComp{R(), name("e"), {comprehension(store("x"), name("xs"))}}), "e", "Cannot remove elt from list comprehension");
  add(e(ExprSetComp{R(), name("e"), {comprehension(store("x"), name("xs"))}}), "e", "Cannot remove elt from set comprehension");
  // With no generators given, the key is the first child walked. The next case keeps it and stops
  // at the value.
  add(e(ExprDictComp{R(), name("k"), name("v"), {}}), "k", "Cannot remove key from dict comprehension");
  add(e(ExprDictComp{R(), name("k"), name("v"), {}}), "v", "Cannot remove value from dict comprehension");
  add(e(ExprGeneratorExp{R(), name("e"), {}, true}), "e", "Cannot remove elt from generator expression");
  // Within a generator the iterable comes before the target, so this case stops before x is
  // offered.
  add(e(ExprListComp{R(), name("e"), {comprehension(store("x"), name("xs"))}}), "xs", "Cannot remove iter from comprehension");
  add(e(ExprListComp{R(), name("e"), {comprehension(store("x"), name("xs"))}}), "x", "Cannot remove target from comprehension");
  add(e(ExprAwait{R(), name("v")}), "v", "Cannot remove value from await expression");
  add(e(ExprYieldFrom{R(), name("v")}), "v", "Cannot remove value from yield from expression");
  // Only the left operand is required; the comparators are a list, whose elements can be dropped.
  add(e(ExprCompare{R(), name("l"), {CmpOperator::Lt}, {name("r")}}), "l", "Cannot remove left from comparison");
  add(e(ExprCall{R(), name("f"), Arguments{R(), {}, {}}}), "f", "Cannot remove func from function call");
  add(e(ExprCall{R(), name("f"), Arguments{R(), {}, {}}}), "arguments", "Cannot remove arguments from function call");
  add(e(ExprAttribute{R(), name("v"), "a", ExprContext::Load}), "v", "Cannot remove value from attribute");
  add(e(ExprSubscript{R(), name("v"), name("i"), ExprContext::Load}), "v", "Cannot remove value from subscript");
  add(e(ExprSubscript{R(), name("v"), name("i"), ExprContext::Load}), "i", "Cannot remove slice from subscript");
  add(e(ExprStarred{R(), name("v"), ExprContext::Load}), "v", "Cannot remove value from starred expression");
  add(e(f_string({f_part({field(name("x"))})})), "x", "Cannot remove expression from f-string element expression");
  // The expected text says f-string for a template string too, because both cases expect the same
  // message.
  add(e(t_string({t_part({field(name("x"))})})), "x", "Cannot remove expression from f-string element expression");
  // A part of a concatenation is required as a whole. The label takes the text b from the part,
  // and the plain literal a before it adds nothing to the log.
  add(e(f_string({literal_part("a"), f_part({text("b")})})), "f_string b", "Expected f-string");
  // patterns
  add(match_case(match_value(name("v"))), "v", "Cannot remove value from value match pattern");
  add(match_case(PatternMatchClass{R(), name("C"), PatternArguments{R(), {}, {}}}), "C", "Cannot remove cls from match class");
  add(match_case(PatternMatchClass{R(), name("C"), PatternArguments{R(), {}, {}}}), "pattern_arguments", "Cannot remove pattern arguments");
  // A pattern keyword may be removed from its list, but while it stays it must keep its pattern.
  add(match_case(PatternMatchClass{R(), name("C"), PatternArguments{R(), {}, {PatternKeyword{R(), "k", capture("p")}}}}),
      "pattern MatchAs p", "Cannot remove pattern from pattern keyword");
  return cases;
}

TEST(TransformerRemoval, RequiredChildStopsTheWalkWithItsMessage) {
  for (auto& c : stop_cases()) {
    // The `pass` before the stopping statement shows that the walk had begun, and the one after it
    // would show in the log if the walk went on.
    const NodeList<Stmt> module = {StmtPass{R()}, std::move(c.statement), StmtPass{R()}};
    const NodeList<Stmt> original = module;
    RecordingTransformer remover;
    remover.remove = {c.remove};
    try {
      walk_body(remover, module);
      // Reached only when nothing was thrown. It does not end the test, so the checks below still
      // run for this case.
      ADD_FAILURE() << "no stop for " << c.message;
    } catch (const FatalError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_EQ(module, original) << c.message;  // the input list is left as it was
    // The stop abandons the walk: the statement after the stopping one is never offered.
    EXPECT_EQ(remover.log.front(), "stmt Pass") << c.message;
    // The last entry is the removed node itself, so no hook ran between the removal and the throw.
    EXPECT_EQ(remover.log.back(), c.remove) << c.message;
  }
}

TEST(TransformerRemoval, ClassPatternStopsBeforeItsArguments) {
  RecordingTransformer remover;
  remover.remove = {"C"};
  // The argument x is there to be noticed: if the walk went past the class name, it would add
  // entries to the log.
  Pattern pattern = PatternMatchClass{R(), name("C"), PatternArguments{R(), {capture("x")}, {}}};
  NodeList<Stmt> module = {StmtMatch{R(), name("s"), {MatchCase{R(), std::move(pattern), {}, {}}}}};
  EXPECT_THROW(walk_body(remover, module), FatalError);
  // The log ends at C, with neither "pattern_arguments" nor the capture x, so the class name is
  // checked before its arguments are walked.
  EXPECT_EQ(remover.joined_log(), "stmt Match, s, match_case, pattern MatchClass, C");
}

}  // namespace
}  // namespace vorn::ast::testing
