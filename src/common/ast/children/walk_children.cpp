/*
 * Hands the child expressions and statements of one syntax node to a visitor, in an order that
 * often follows evaluation rather than source text. Parts that are neither, such as parameters,
 * arguments, comprehension clauses and patterns, are looked through here, so the visitor meets the
 * expressions inside them. The walk stops at each expression or statement it hands over; a visitor
 * that wants to go deeper calls the walk functions again from its own visit methods.
 */
#include "common/ast/children/walk_children.h"

namespace vorn::ast {

namespace {

void visit_optional(const OptionalBox<Expr>& expr, ChildrenVisitor& visitor) {
  if (expr) visitor.visit_expr(*expr);
}

void visit_all(const NodeList<Expr>& exprs, ChildrenVisitor& visitor) {
  for (const Expr& expr : exprs) visitor.visit_expr(expr);
}

void visit_body(const NodeList<Stmt>& body, ChildrenVisitor& visitor) {
  for (const Stmt& stmt : body) visitor.visit_stmt(stmt);
}

// Type parameter names are plain identifiers and are not reported; a bound comes before the
// default of the same parameter.
void visit_type_params(const OptionalBox<TypeParams>& type_params, ChildrenVisitor& visitor) {
  if (!type_params) return;
  for (const TypeParam& type_param : type_params->type_params) {
    if (const auto* type_var = std::get_if<TypeParamTypeVar>(&type_param.node)) {
      visit_optional(type_var->bound, visitor);
      visit_optional(type_var->default_value, visitor);
    } else if (const auto* param_spec = std::get_if<TypeParamParamSpec>(&type_param.node)) {
      visit_optional(param_spec->default_value, visitor);
    } else if (const auto* type_var_tuple = std::get_if<TypeParamTypeVarTuple>(&type_param.node)) {
      visit_optional(type_var_tuple->default_value, visitor);
    }
  }
}

// Defaults are evaluated when the definition runs, before the annotations.
void visit_parameters(const Parameters& parameters, ChildrenVisitor& visitor) {
  // All defaults go first, across the three lists: `def f(a: A = x, *, b: B = y)` visits x, y, A,
  // B.
  for (const auto* list : {&parameters.posonlyargs, &parameters.args, &parameters.kwonlyargs}) {
    for (const ParameterWithDefault& parameter : *list) visit_optional(parameter.default_value, visitor);
  }
  auto visit_annotation = [&](const Parameter& parameter) { visit_optional(parameter.annotation, visitor); };
  // Annotations follow the order of the signature, which puts `*args` between the ordinary and the
  // keyword-only parameters.
  for (const ParameterWithDefault& parameter : parameters.posonlyargs) visit_annotation(parameter.parameter);
  for (const ParameterWithDefault& parameter : parameters.args) visit_annotation(parameter.parameter);
  if (parameters.vararg) visit_annotation(*parameters.vararg);
  for (const ParameterWithDefault& parameter : parameters.kwonlyargs) visit_annotation(parameter.parameter);
  if (parameters.kwarg) visit_annotation(*parameters.kwarg);
}

// Positional arguments come before keyword ones even where the source mixes them: `f(k=x, *y)`
// visits `*y` and then x. Keyword names are not reported.
void visit_arguments(const Arguments& arguments, ChildrenVisitor& visitor) {
  visit_all(arguments.args, visitor);
  for (const Keyword& keyword : arguments.keywords) visitor.visit_expr(*keyword.value);
}

// Clauses are taken left to right, each as iterable, target, conditions: `for x in xs if c` visits
// xs, x, c. A visitor that tracks bindings thus sees x bound before the condition that may use it.
void visit_comprehensions(const NodeList<Comprehension>& generators, ChildrenVisitor& visitor) {
  for (const Comprehension& generator : generators) {
    visitor.visit_expr(*generator.iter);
    visitor.visit_expr(*generator.target);
    visit_all(generator.ifs, visitor);
  }
}

void visit_string_elements(const NodeList<InterpolatedStringElement>& elements, ChildrenVisitor& visitor) {
  for (const InterpolatedStringElement& element : elements) {
    const auto* interpolation = std::get_if<InterpolationElement>(&element.node);
    // Literal text between the interpolations holds no expression.
    if (!interpolation) continue;
    visitor.visit_expr(*interpolation->expression);
    // A format spec can hold interpolations of its own, so `{x:{width}}` visits x and then width.
    if (interpolation->format_spec) visit_string_elements(interpolation->format_spec->elements, visitor);
  }
}

// Patterns are walked through to their end here, since the visitor has no method for them. What
// reaches it are matched values, mapping keys and class expressions; names that a pattern captures
// are not reported.
void visit_pattern(const Pattern& pattern, ChildrenVisitor& visitor) {
  switch (pattern.kind()) {
    case PatternKind::MatchValue:
      visitor.visit_expr(*pattern.as<PatternMatchValue>()->value);
      return;
    // `None`, `True`, `False` and a starred capture contain no expression.
    case PatternKind::MatchSingleton:
    case PatternKind::MatchStar:
      return;
    case PatternKind::MatchSequence:
      for (const Pattern& item : pattern.as<PatternMatchSequence>()->patterns) visit_pattern(item, visitor);
      return;
    case PatternKind::MatchMapping: {
      const auto& mapping = *pattern.as<PatternMatchMapping>();
      // Each key is paired with its pattern. The loop runs to the longer list and checks both
      // bounds, so with three keys and two patterns the last round visits a key alone.
      for (size_t i = 0; i < mapping.keys.size() || i < mapping.patterns.size(); ++i) {
        if (i < mapping.keys.size()) visitor.visit_expr(mapping.keys[i]);
        if (i < mapping.patterns.size()) visit_pattern(mapping.patterns[i], visitor);
      }
      return;
    }
    case PatternKind::MatchClass: {
      const auto& match_class = *pattern.as<PatternMatchClass>();
      visitor.visit_expr(*match_class.cls);
      for (const Pattern& item : match_class.arguments.patterns) visit_pattern(item, visitor);
      for (const PatternKeyword& keyword : match_class.arguments.keywords) visit_pattern(*keyword.pattern, visitor);
      return;
    }
    case PatternKind::MatchAs:
      // The inner pattern is absent for a bare capture name and for the wildcard `_`.
      if (const auto& inner = pattern.as<PatternMatchAs>()->pattern) visit_pattern(*inner, visitor);
      return;
    case PatternKind::MatchOr:
      for (const Pattern& item : pattern.as<PatternMatchOr>()->patterns) visit_pattern(item, visitor);
      return;
  }
}

}  // namespace

void walk_stmt_children(const Stmt& stmt, ChildrenVisitor& visitor) {
  switch (stmt.kind()) {
    case StmtKind::FunctionDef: {
      const auto& function = *stmt.as<StmtFunctionDef>();
      for (const Decorator& decorator : function.decorators) visitor.visit_expr(*decorator.expression);
      visit_type_params(function.type_params, visitor);
      // Dereferenced without a check, so a function definition must carry a parameters node even
      // when it takes none; a lambda may lack one.
      visit_parameters(*function.parameters, visitor);
      visit_optional(function.returns, visitor);
      visit_body(function.body, visitor);
      return;
    }
    case StmtKind::ClassDef: {
      const auto& class_def = *stmt.as<StmtClassDef>();
      for (const Decorator& decorator : class_def.decorators) visitor.visit_expr(*decorator.expression);
      visit_type_params(class_def.type_params, visitor);
      // Bases and keywords such as `metaclass=` are visited here; a class written without
      // parentheses has no arguments node.
      if (class_def.arguments) visit_arguments(*class_def.arguments, visitor);
      visit_body(class_def.body, visitor);
      return;
    }
    case StmtKind::Return:
      visit_optional(stmt.as<StmtReturn>()->value, visitor);
      return;
    case StmtKind::Delete:
      visit_all(stmt.as<StmtDelete>()->targets, visitor);
      return;
    case StmtKind::TypeAlias: {
      const auto& type_alias = *stmt.as<StmtTypeAlias>();
      visitor.visit_expr(*type_alias.name);
      visit_type_params(type_alias.type_params, visitor);
      visitor.visit_expr(*type_alias.value);
      return;
    }
    case StmtKind::Assign: {
      const auto& assign = *stmt.as<StmtAssign>();
      // The value is computed before anything is bound: `a = b = f()` visits f(), a, b.
      visitor.visit_expr(*assign.value);
      visit_all(assign.targets, visitor);
      return;
    }
    case StmtKind::AugAssign: {
      const auto& aug_assign = *stmt.as<StmtAugAssign>();
      visitor.visit_expr(*aug_assign.value);
      // The target is both read and written by the statement, yet it is visited once, after the
      // value.
      visitor.visit_expr(*aug_assign.target);
      return;
    }
    case StmtKind::AnnAssign: {
      const auto& ann_assign = *stmt.as<StmtAnnAssign>();
      // A bare declaration such as `x: int` has no value, but its annotation and target are still
      // visited.
      visit_optional(ann_assign.value, visitor);
      visitor.visit_expr(*ann_assign.annotation);
      visitor.visit_expr(*ann_assign.target);
      return;
    }
    case StmtKind::For: {
      const auto& for_stmt = *stmt.as<StmtFor>();
      // The iterable comes before the target that receives its items, as in comprehensions.
      visitor.visit_expr(*for_stmt.iter);
      visitor.visit_expr(*for_stmt.target);
      visit_body(for_stmt.body, visitor);
      visit_body(for_stmt.orelse, visitor);
      return;
    }
    case StmtKind::While: {
      const auto& while_stmt = *stmt.as<StmtWhile>();
      visitor.visit_expr(*while_stmt.test);
      visit_body(while_stmt.body, visitor);
      visit_body(while_stmt.orelse, visitor);
      return;
    }
    case StmtKind::If: {
      const auto& if_stmt = *stmt.as<StmtIf>();
      visitor.visit_expr(*if_stmt.test);
      visit_body(if_stmt.body, visitor);
      for (const ElifElseClause& clause : if_stmt.elif_else_clauses) {
        // An `else` clause is stored in the same list as the `elif` clauses and has no test.
        visit_optional(clause.test, visitor);
        visit_body(clause.body, visitor);
      }
      return;
    }
    case StmtKind::With: {
      const auto& with = *stmt.as<StmtWith>();
      // Each context expression is followed by its own target, so `with a as x, b as y` visits a,
      // x, b, y and b may refer to x.
      for (const WithItem& item : with.items) {
        visitor.visit_expr(*item.context_expr);
        visit_optional(item.optional_vars, visitor);
      }
      visit_body(with.body, visitor);
      return;
    }
    case StmtKind::Match: {
      const auto& match = *stmt.as<StmtMatch>();
      visitor.visit_expr(*match.subject);
      for (const MatchCase& match_case : match.cases) {
        visit_pattern(*match_case.pattern, visitor);
        // The guard follows the pattern because it may use the names the pattern captured.
        visit_optional(match_case.guard, visitor);
        visit_body(match_case.body, visitor);
      }
      return;
    }
    case StmtKind::Raise: {
      const auto& raise = *stmt.as<StmtRaise>();
      visit_optional(raise.exc, visitor);
      visit_optional(raise.cause, visitor);
      return;
    }
    case StmtKind::Try: {
      const auto& try_stmt = *stmt.as<StmtTry>();
      visit_body(try_stmt.body, visitor);
      for (const ExceptHandler& handler : try_stmt.handlers) {
        // A bare `except:` has no type. The name bound by `as` is an identifier, not an
        // expression, and is not reported.
        visit_optional(handler.type, visitor);
        visit_body(handler.body, visitor);
      }
      visit_body(try_stmt.orelse, visitor);
      visit_body(try_stmt.finalbody, visitor);
      return;
    }
    case StmtKind::Assert: {
      const auto& assert_stmt = *stmt.as<StmtAssert>();
      visitor.visit_expr(*assert_stmt.test);
      visit_optional(assert_stmt.msg, visitor);
      return;
    }
    case StmtKind::Expr:
      visitor.visit_expr(*stmt.as<StmtExpr>()->value);
      return;
    // These statements hold only names or nothing at all, so there is no child to hand over. A
    // visitor that cares about imports must handle them on the statement itself.
    case StmtKind::Import:
    case StmtKind::ImportFrom:
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
      return;
  }
}

void walk_expr_children(const Expr& expr, ChildrenVisitor& visitor) {
  switch (expr.kind()) {
    case ExprKind::BoolOp:
      visit_all(expr.as<ExprBoolOp>()->values, visitor);
      return;
    case ExprKind::NamedExpr: {
      const auto& named = *expr.as<ExprNamedExpr>();
      // The value is visited before the name it is bound to, as for a plain assignment.
      visitor.visit_expr(*named.value);
      visitor.visit_expr(*named.target);
      return;
    }
    case ExprKind::BinOp: {
      const auto& bin_op = *expr.as<ExprBinOp>();
      visitor.visit_expr(*bin_op.left);
      visitor.visit_expr(*bin_op.right);
      return;
    }
    case ExprKind::UnaryOp:
      visitor.visit_expr(*expr.as<ExprUnaryOp>()->operand);
      return;
    case ExprKind::Lambda: {
      const auto& lambda = *expr.as<ExprLambda>();
      // Defaults are visited along with the body, although Python evaluates them when the lambda
      // is created and the body only when it is called.
      if (lambda.parameters) visit_parameters(*lambda.parameters, visitor);
      visitor.visit_expr(*lambda.body);
      return;
    }
    case ExprKind::IfExp: {
      const auto& if_exp = *expr.as<ExprIfExp>();
      // The condition is evaluated first although it is written in the middle: `a if c else b`
      // visits c, a, b.
      visitor.visit_expr(*if_exp.test);
      visitor.visit_expr(*if_exp.body);
      visitor.visit_expr(*if_exp.orelse);
      return;
    }
    case ExprKind::Dict:
      for (const DictItem& item : expr.as<ExprDict>()->items) {
        // An unpacked mapping, `**other`, has no key and is visited as a value alone.
        visit_optional(item.key, visitor);
        visitor.visit_expr(*item.value);
      }
      return;
    case ExprKind::Set:
      visit_all(expr.as<ExprSet>()->elts, visitor);
      return;
    case ExprKind::ListComp: {
      const auto& comp = *expr.as<ExprListComp>();
      // The generators go before the element, which is written first but uses the names they bind:
      // `[f(x) for x in xs]` visits xs, x, f(x). The other comprehension kinds keep the same
      // order.
      visit_comprehensions(comp.generators, visitor);
      visitor.visit_expr(*comp.elt);
      return;
    }
    case ExprKind::SetComp: {
      const auto& comp = *expr.as<ExprSetComp>();
      visit_comprehensions(comp.generators, visitor);
      visitor.visit_expr(*comp.elt);
      return;
    }
    case ExprKind::DictComp: {
      const auto& comp = *expr.as<ExprDictComp>();
      visit_comprehensions(comp.generators, visitor);
      visitor.visit_expr(*comp.key);
      visitor.visit_expr(*comp.value);
      return;
    }
    case ExprKind::GeneratorExp: {
      const auto& comp = *expr.as<ExprGeneratorExp>();
      visit_comprehensions(comp.generators, visitor);
      visitor.visit_expr(*comp.elt);
      return;
    }
    case ExprKind::Await:
      visitor.visit_expr(*expr.as<ExprAwait>()->value);
      return;
    case ExprKind::Yield:
      visit_optional(expr.as<ExprYield>()->value, visitor);
      return;
    case ExprKind::YieldFrom:
      visitor.visit_expr(*expr.as<ExprYieldFrom>()->value);
      return;
    case ExprKind::Compare: {
      const auto& compare = *expr.as<ExprCompare>();
      visitor.visit_expr(*compare.left);
      // A chained comparison is one node: `a < b < c` visits a, b, c, each once.
      visit_all(compare.comparators, visitor);
      return;
    }
    case ExprKind::Call: {
      const auto& call = *expr.as<ExprCall>();
      // The callee is evaluated before its arguments.
      visitor.visit_expr(*call.func);
      visit_arguments(call.arguments, visitor);
      return;
    }
    case ExprKind::FString:
      for (const FStringValuePart& part : expr.as<ExprFString>()->value.parts()) {
        // Adjacent literals are joined into one value, so a plain string can stand among the
        // parts; it has no interpolations and is passed over.
        if (const auto* f_string = std::get_if<FStringPart>(&part.node)) visit_string_elements(f_string->elements, visitor);
      }
      return;
    case ExprKind::TString:
      for (const TStringPart& part : expr.as<ExprTString>()->value.parts()) visit_string_elements(part.elements, visitor);
      return;
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::NumberLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NoneLiteral:
    case ExprKind::EllipsisLiteral:
    case ExprKind::Name:
      return;
    case ExprKind::Attribute:
      // One level only: for `a.b.c` the visitor gets `a.b`, and the attribute name itself is not
      // reported.
      visitor.visit_expr(*expr.as<ExprAttribute>()->value);
      return;
    case ExprKind::Subscript: {
      const auto& subscript = *expr.as<ExprSubscript>();
      visitor.visit_expr(*subscript.value);
      visitor.visit_expr(*subscript.slice);
      return;
    }
    case ExprKind::Starred:
      visitor.visit_expr(*expr.as<ExprStarred>()->value);
      return;
    case ExprKind::List:
      visit_all(expr.as<ExprList>()->elts, visitor);
      return;
    case ExprKind::Tuple:
      visit_all(expr.as<ExprTuple>()->elts, visitor);
      return;
    case ExprKind::Slice: {
      const auto& slice = *expr.as<ExprSlice>();
      // Any of the three can be missing: `x[1:]` gives only the lower bound, and `x[:]` gives
      // nothing.
      visit_optional(slice.lower, visitor);
      visit_optional(slice.upper, visitor);
      visit_optional(slice.step, visitor);
      return;
    }
  }
}

}  // namespace vorn::ast
