/*
 * Dispatches a node to the overload for its kind and feeds each direct child back into the
 * visitor's virtual hooks. The recursion closes there: a default hook calls `walk_children`, which
 * calls the hooks on the next level down, so an override takes part at each depth. Nodes without a
 * hook are opened up by the free functions below, which pass on the expressions, patterns and
 * bodies inside them. Nothing is stored between calls except a reference to the visitor, so the
 * order of calls inside each overload is the whole traversal order.
 */
#include "common/ast/visitor/syntax_visitor.h"

#include <variant>

namespace vorn::ast {

namespace {

// The parts of nodes that have no hook of their own, each walked in source order.

void walk_optional(SyntaxVisitor& v, const OptionalBox<Expr>& expr) {
  // An absent child makes no call at all, so hooks never have to handle a missing expression.
  if (expr) v.visit_expr(*expr);
}

void walk_exprs(SyntaxVisitor& v, const NodeList<Expr>& exprs) {
  for (const Expr& expr : exprs) v.visit_expr(expr);
}

void walk_decorators(SyntaxVisitor& v, const NodeList<Decorator>& decorators) {
  // The hook gets the decorator's expression; the decorator node itself is passed over.
  for (const Decorator& decorator : decorators) v.visit_expr(*decorator.expression);
}

void walk_type_params(SyntaxVisitor& v, const OptionalBox<TypeParams>& type_params) {
  if (!type_params) return;
  for (const TypeParam& param : type_params->type_params) {
    std::visit(
        [&v](const auto& node) {
          // Not every kind of type parameter has a `bound` member. The check is made at compile
          // time for each kind, so those without one skip this line, while `default_value` must
          // exist on all of them.
          if constexpr (requires { node.bound; }) walk_optional(v, node.bound);
          walk_optional(v, node.default_value);
        },
        param.node);
  }
}

void walk_parameter(SyntaxVisitor& v, const OptionalBox<Parameter>& parameter) {
  if (parameter) walk_optional(v, parameter->annotation);
}

void walk_parameters(SyntaxVisitor& v, const NodeList<ParameterWithDefault>& parameters) {
  for (const ParameterWithDefault& parameter : parameters) {
    // Annotation before default, as in `a: int = 1`: `int` is visited, then `1`.
    walk_optional(v, parameter.parameter.annotation);
    walk_optional(v, parameter.default_value);
  }
}

void walk_parameters(SyntaxVisitor& v, const Parameters& parameters) {
  walk_parameters(v, parameters.posonlyargs);
  // This order follows the syntax of a signature: in `def f(a, /, b, *c, d, **e)` the five groups
  // come up as a, b, c, d, e.
  walk_parameters(v, parameters.args);
  walk_parameter(v, parameters.vararg);
  walk_parameters(v, parameters.kwonlyargs);
  walk_parameter(v, parameters.kwarg);
}

// Positional and keyword arguments may be interleaved (`f(a, k=1, *b)`): merged by
// where they start.
void walk_arguments(SyntaxVisitor& v, const Arguments& arguments) {
  auto arg = arguments.args.begin();
  auto keyword = arguments.keywords.begin();
  while (arg != arguments.args.end() || keyword != arguments.keywords.end()) {
    // Both lists must already be sorted by start. In `f(a, k=1, *b)` the starts are a=2, k=5 and
    // *b=10: 2 < 5 takes `a`, 10 < 5 fails and takes the keyword, then the keywords are used up
    // and `*b` follows. The end checks come first because neither iterator may be dereferenced at
    // its end.
    if (keyword == arguments.keywords.end() ||
        (arg != arguments.args.end() && arg->range().start < keyword->range.start)) {
      v.visit_expr(*arg++);
    } else {
      // Only the keyword's value is an expression to visit; its name is not offered.
      v.visit_expr(*(keyword++)->value);
    }
  }
}

void walk_comprehensions(SyntaxVisitor& v, const NodeList<Comprehension>& generators) {
  for (const Comprehension& generator : generators) {
    // The target comes before the iterable that feeds it, since that is how `for x in xs if x` is
    // written.
    v.visit_expr(*generator.target);
    v.visit_expr(*generator.iter);
    walk_exprs(v, generator.ifs);
  }
}

void walk_elements(SyntaxVisitor& v, const NodeList<InterpolatedStringElement>& elements) {
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* interpolation = std::get_if<InterpolationElement>(&element.node)) {
      v.visit_expr(*interpolation->expression);
      // A format spec can hold interpolations of its own, hence the recursion: `f"{x:{w}}"` visits
      // `x`, then `w`. Literal elements are skipped.
      if (interpolation->format_spec) walk_elements(v, interpolation->format_spec->elements);
    }
  }
}

void walk_handler(SyntaxVisitor& v, const ExceptHandler& handler) {
  // A bare `except:` has no type, so only its body is walked.
  walk_optional(v, handler.type);
  v.walk_body(handler.body);
}

// The children of each statement kind.
struct StmtChildren {
  // There is no catch-all overload, so `std::visit` fails to compile if a statement kind is added
  // without one here. The same holds for the expression and pattern structs below.
  SyntaxVisitor& v;

  void operator()(const StmtFunctionDef& node) const {
    walk_decorators(v, node.decorators);
    walk_type_params(v, node.type_params);
    walk_parameters(v, *node.parameters);
    // The return annotation is visited before the body, whereas the transformer's walk of the same
    // node offers it after the body. Code moved between the two must not count on one order.
    walk_optional(v, node.returns);
    v.walk_body(node.body);
  }
  void operator()(const StmtClassDef& node) const {
    walk_decorators(v, node.decorators);
    walk_type_params(v, node.type_params);
    // `class A:` has no argument list, so the pointer is tested before it is followed.
    if (node.arguments) walk_arguments(v, *node.arguments);
    v.walk_body(node.body);
  }
  void operator()(const StmtReturn& node) const { walk_optional(v, node.value); }
  void operator()(const StmtDelete& node) const { walk_exprs(v, node.targets); }
  void operator()(const StmtTypeAlias& node) const {
    v.visit_expr(*node.name);
    walk_type_params(v, node.type_params);
    v.visit_expr(*node.value);
  }
  void operator()(const StmtAssign& node) const {
    // Source order, not evaluation order: for `x = y` the hook sees `x` first, although Python
    // evaluates `y` first. A visitor that tracks bindings has to override the statement hook and
    // order the two itself.
    walk_exprs(v, node.targets);
    v.visit_expr(*node.value);
  }
  void operator()(const StmtAugAssign& node) const {
    v.visit_expr(*node.target);
    v.visit_expr(*node.value);
  }
  void operator()(const StmtAnnAssign& node) const {
    v.visit_expr(*node.target);
    v.visit_expr(*node.annotation);
    // A bare declaration such as `x: int` has no value.
    walk_optional(v, node.value);
  }
  void operator()(const StmtFor& node) const {
    v.visit_expr(*node.target);
    v.visit_expr(*node.iter);
    v.walk_body(node.body);
    v.walk_body(node.orelse);
  }
  void operator()(const StmtWhile& node) const {
    v.visit_expr(*node.test);
    v.walk_body(node.body);
    v.walk_body(node.orelse);
  }
  void operator()(const StmtIf& node) const {
    v.visit_expr(*node.test);
    v.walk_body(node.body);
    for (const ElifElseClause& clause : node.elif_else_clauses) {
      // An `else` clause is stored in the same list with no test, so only its body is walked.
      walk_optional(v, clause.test);
      v.walk_body(clause.body);
    }
  }
  void operator()(const StmtWith& node) const {
    for (const WithItem& item : node.items) {
      v.visit_expr(*item.context_expr);
      // `with f():` binds nothing and leaves this child absent.
      walk_optional(v, item.optional_vars);
    }
    v.walk_body(node.body);
  }
  void operator()(const StmtMatch& node) const {
    v.visit_expr(*node.subject);
    for (const MatchCase& match_case : node.cases) {
      v.visit_pattern(*match_case.pattern);
      // The guard follows the pattern, so names the pattern captures have been seen before the
      // guard uses them.
      walk_optional(v, match_case.guard);
      v.walk_body(match_case.body);
    }
  }
  void operator()(const StmtRaise& node) const {
    walk_optional(v, node.exc);
    walk_optional(v, node.cause);
  }
  void operator()(const StmtTry& node) const {
    v.walk_body(node.body);
    for (const ExceptHandler& handler : node.handlers) walk_handler(v, handler);
    // `else` and `finally` bodies may be empty lists, for which `walk_body` makes no call.
    v.walk_body(node.orelse);
    v.walk_body(node.finalbody);
  }
  void operator()(const StmtAssert& node) const {
    v.visit_expr(*node.test);
    walk_optional(v, node.msg);
  }
  void operator()(const StmtExpr& node) const { v.visit_expr(*node.value); }
  // Import aliases, global and nonlocal names hold no expressions.
  void operator()(const StmtImport&) const {}
  void operator()(const StmtImportFrom&) const {}
  void operator()(const StmtGlobal&) const {}
  void operator()(const StmtNonlocal&) const {}
  void operator()(const StmtPass&) const {}
  void operator()(const StmtBreak&) const {}
  void operator()(const StmtContinue&) const {}
};

// The children of each expression kind.
struct ExprChildren {
  SyntaxVisitor& v;

  void operator()(const ExprBoolOp& node) const { walk_exprs(v, node.values); }
  void operator()(const ExprNamedExpr& node) const {
    v.visit_expr(*node.target);
    v.visit_expr(*node.value);
  }
  void operator()(const ExprBinOp& node) const {
    v.visit_expr(*node.left);
    v.visit_expr(*node.right);
  }
  void operator()(const ExprUnaryOp& node) const { v.visit_expr(*node.operand); }
  void operator()(const ExprLambda& node) const {
    // `lambda: 0` may carry no parameters node, unlike a function definition, whose parameters are
    // dereferenced unchecked.
    if (node.parameters) walk_parameters(v, *node.parameters);
    v.visit_expr(*node.body);
  }
  // `body if test else orelse`
  void operator()(const ExprIfExp& node) const {
    v.visit_expr(*node.body);
    // The test sits in the middle of the source text, so it is visited second even though it is
    // evaluated first.
    v.visit_expr(*node.test);
    v.visit_expr(*node.orelse);
  }
  void operator()(const ExprDict& node) const {
    for (const DictItem& item : node.items) {
      // An unpacked entry, `**other`, has no key; only its value is visited.
      walk_optional(v, item.key);
      v.visit_expr(*item.value);
    }
  }
  void operator()(const ExprSet& node) const { walk_exprs(v, node.elts); }
  void operator()(const ExprListComp& node) const {
    // The element precedes the clauses that bind its names: `[x for x in xs]` visits the element
    // `x`, the target `x`, then `xs`.
    v.visit_expr(*node.elt);
    walk_comprehensions(v, node.generators);
  }
  void operator()(const ExprSetComp& node) const {
    v.visit_expr(*node.elt);
    walk_comprehensions(v, node.generators);
  }
  void operator()(const ExprDictComp& node) const {
    v.visit_expr(*node.key);
    v.visit_expr(*node.value);
    walk_comprehensions(v, node.generators);
  }
  void operator()(const ExprGeneratorExp& node) const {
    v.visit_expr(*node.elt);
    walk_comprehensions(v, node.generators);
  }
  void operator()(const ExprAwait& node) const { v.visit_expr(*node.value); }
  void operator()(const ExprYield& node) const { walk_optional(v, node.value); }
  void operator()(const ExprYieldFrom& node) const { v.visit_expr(*node.value); }
  void operator()(const ExprCompare& node) const {
    v.visit_expr(*node.left);
    // A chain such as `a < b < c` is one node: `a` is the left side and `b`, `c` the comparators.
    walk_exprs(v, node.comparators);
  }
  void operator()(const ExprCall& node) const {
    v.visit_expr(*node.func);
    walk_arguments(v, node.arguments);
  }
  void operator()(const ExprFString& node) const {
    for (const FStringValuePart& part : node.value.parts()) {
      // Plain literal parts of a concatenation such as `"a" f"{x}"` fail this test and are
      // skipped.
      if (const auto* f_string = std::get_if<FStringPart>(&part.node)) walk_elements(v, f_string->elements);
    }
  }
  void operator()(const ExprTString& node) const {
    for (const TStringPart& part : node.value.parts()) walk_elements(v, part.elements);
  }
  void operator()(const ExprAttribute& node) const { v.visit_expr(*node.value); }
  void operator()(const ExprSubscript& node) const {
    v.visit_expr(*node.value);
    v.visit_expr(*node.slice);
  }
  void operator()(const ExprStarred& node) const { v.visit_expr(*node.value); }
  void operator()(const ExprList& node) const { walk_exprs(v, node.elts); }
  void operator()(const ExprTuple& node) const { walk_exprs(v, node.elts); }
  void operator()(const ExprSlice& node) const {
    // Each bound may be missing, so `x[:]` makes no call here.
    walk_optional(v, node.lower);
    walk_optional(v, node.upper);
    walk_optional(v, node.step);
  }
  // Literals and names have no children.
  void operator()(const ExprStringLiteral&) const {}
  void operator()(const ExprBytesLiteral&) const {}
  void operator()(const ExprNumberLiteral&) const {}
  void operator()(const ExprBooleanLiteral&) const {}
  void operator()(const ExprNoneLiteral&) const {}
  void operator()(const ExprEllipsisLiteral&) const {}
  void operator()(const ExprName&) const {}
};

// The children of each pattern kind.
struct PatternChildren {
  SyntaxVisitor& v;

  void operator()(const PatternMatchValue& node) const { v.visit_expr(*node.value); }
  void operator()(const PatternMatchSequence& node) const {
    for (const Pattern& pattern : node.patterns) v.visit_pattern(pattern);
  }
  // `{key: pattern, ...}`: keys and patterns pair up in order.
  void operator()(const PatternMatchMapping& node) const {
    // The loop runs to the longer list, and each index is checked against its own list. With one
    // key and two patterns it visits key 0, pattern 0, pattern 1, without reading past the keys.
    for (size_t i = 0; i < node.keys.size() || i < node.patterns.size(); ++i) {
      if (i < node.keys.size()) v.visit_expr(node.keys[i]);
      if (i < node.patterns.size()) v.visit_pattern(node.patterns[i]);
    }
  }
  void operator()(const PatternMatchClass& node) const {
    v.visit_expr(*node.cls);
    for (const Pattern& pattern : node.arguments.patterns) v.visit_pattern(pattern);
    // No merging by position is needed as it is for calls, because Python requires positional
    // patterns to come before keyword ones.
    for (const PatternKeyword& keyword : node.arguments.keywords) v.visit_pattern(*keyword.pattern);
  }
  void operator()(const PatternMatchAs& node) const {
    // A plain capture, `case x:`, or the wildcard `_` has no inner pattern.
    if (node.pattern) v.visit_pattern(*node.pattern);
  }
  void operator()(const PatternMatchOr& node) const {
    for (const Pattern& pattern : node.patterns) v.visit_pattern(pattern);
  }
  void operator()(const PatternMatchSingleton&) const {}
  void operator()(const PatternMatchStar&) const {}
};

}  // namespace

void SyntaxVisitor::walk_body(const NodeList<Stmt>& statements) {
  // Goes through the virtual hook, so an override of `visit_stmt` also sees statements of nested
  // bodies, provided the enclosing statement's children are walked.
  for (const Stmt& stmt : statements) visit_stmt(stmt);
}

// The statement itself is not passed to `visit_stmt` again, which is why an override can call this
// on its own argument without looping.
void SyntaxVisitor::walk_children(const Stmt& stmt) { std::visit(StmtChildren{*this}, stmt.node); }

void SyntaxVisitor::walk_children(const Expr& expr) { std::visit(ExprChildren{*this}, expr.node); }

void SyntaxVisitor::walk_children(const Pattern& pattern) { std::visit(PatternChildren{*this}, pattern.node); }

}  // namespace vorn::ast
