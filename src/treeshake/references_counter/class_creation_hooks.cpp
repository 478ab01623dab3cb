/*
 * Decides from syntax alone whether a class creation hook does no more than set attributes on the
 * class. Decorators and `async` are ruled out first, then the body is checked against a short list
 * of accepted statement kinds, with anything else refused. The checker carries the names known to
 * stand for the class, and a `__new__` adds to them as it is read, so statements have to be
 * checked in source order. Expressions within accepted statements go through a visitor that looks
 * for calls.
 */
#include "treeshake/references_counter/class_creation_hooks.h"

#include <string>
#include <vector>

#include "common/ast/visitor/syntax_visitor.h"

namespace vorn::treeshake {

namespace {

// Whether an expression calls nothing and runs nothing deferred to elsewhere: no call,
// `await`, `yield` or walrus anywhere in it.
class CallsNothing final : public ast::SyntaxVisitor {
 public:
  bool calls = false;
  void visit_expr(const ast::Expr& expr) override {
    if (expr.is<ast::ExprCall>() || expr.is<ast::ExprAwait>() || expr.is<ast::ExprYield>() ||
        expr.is<ast::ExprYieldFrom>() || expr.is<ast::ExprNamedExpr>()) {
      // One find settles the answer, so the children need no walk. Nothing sets the flag back,
      // which is why each question gets a fresh visitor.
      calls = true;
      return;
    }
    walk_children(expr);
  }
};

bool calls_nothing(const ast::Expr& expr) {
  CallsNothing finder;
  finder.visit_expr(expr);
  return !finder.calls;
}

// Positional-only parameters come first in a signature, so `def f(a, /, b)` gives `a`. Null when
// there is neither kind, as in `def f(*args)`. The pointer leads into the syntax tree.
const std::string* first_parameter(const ast::Parameters& parameters) {
  if (!parameters.posonlyargs.empty()) return &parameters.posonlyargs.front().parameter.name;
  if (!parameters.args.empty()) return &parameters.args.front().parameter.name;
  return nullptr;
}

class HookBody {
 public:
  // Without a first parameter no name stands for the class, and every attribute assignment is then
  // refused.
  explicit HookBody(const ast::StmtFunctionDef& hook) : hook_(hook) {
    const std::string* first = first_parameter(*hook.parameters);
    // __new__ is given the metaclass: the class is what the super() call makes.
    if (first != nullptr && hook.name != "__new__") class_names_.push_back(*first);
  }

  bool body_only_sets_attributes(const ast::NodeList<ast::Stmt>& body) {
    for (const ast::Stmt& stmt : body) {
      if (!only_sets_attributes(stmt)) return false;
    }
    return true;
  }

 private:
  bool is_class_name(const ast::Expr& expr) const {
    const auto* name = expr.as<ast::ExprName>();
    if (name == nullptr) return false;
    for (const std::string& class_name : class_names_) {
      if (name->id == class_name) return true;
    }
    return false;
  }

  // One level only: `cls.x` passes, but `cls.x.y` does not, since it changes an object that may
  // also be held outside the class.
  bool is_attribute_of_the_class(const ast::Expr& target) const {
    const auto* attribute = target.as<ast::ExprAttribute>();
    return attribute != nullptr && is_class_name(*attribute->value);
  }

  // super().hook(...) or super(Class, cls).hook(...), its arguments calling nothing.
  bool is_super_hook_call(const ast::Expr& expr) const {
    const auto* call = expr.as<ast::ExprCall>();
    if (call == nullptr) return false;
    const auto* method = call->func->as<ast::ExprAttribute>();
    // A different method of `super()` is refused: its name must equal that of the hook being
    // checked.
    if (method == nullptr || method->attr != hook_.name) return false;
    const auto* super_call = method->value->as<ast::ExprCall>();
    if (super_call == nullptr) return false;
    const auto* super_name = super_call->func->as<ast::ExprName>();
    if (super_name == nullptr || super_name->id != "super" || !super_call->arguments.keywords.empty()) return false;
    for (const ast::Expr& argument : super_call->arguments.args) {
      if (!calls_nothing(argument)) return false;
    }
    for (const ast::Expr& argument : call->arguments.args) {
      if (!calls_nothing(argument)) return false;
    }
    for (const ast::Keyword& keyword : call->arguments.keywords) {
      if (!calls_nothing(*keyword.value)) return false;
    }
    return true;
  }

  bool only_sets_attributes(const ast::Stmt& stmt) {
    switch (stmt.kind()) {
      case ast::StmtKind::Pass:
        return true;
      case ast::StmtKind::Expr: {
        const ast::Expr& value = *stmt.as<ast::StmtExpr>()->value;
        // A bare string is a docstring; any other lone expression has to be the `super()` call.
        return value.is<ast::ExprStringLiteral>() || is_super_hook_call(value);
      }
      case ast::StmtKind::Assign: {
        const auto& assign = *stmt.as<ast::StmtAssign>();
        // cls = super().__new__(mcs, name, bases, namespace) in a metaclass's __new__.
        if (hook_.name == "__new__" && assign.targets.size() == 1 && assign.targets.front().is<ast::ExprName>() &&
            is_super_hook_call(*assign.value)) {
          // After `cls = super().__new__(mcs, name)`, both `cls.x = 1` and `return cls` are
          // accepted. Before it a `__new__` has no name for the class, so the same lines would be
          // refused.
          class_names_.push_back(assign.targets.front().as<ast::ExprName>()->id);
          return true;
        }
        // Each target of a chain must pass: `cls.a = cls.b = 1` does, `cls.a = other = 1` does
        // not.
        for (const ast::Expr& target : assign.targets) {
          if (!is_attribute_of_the_class(target)) return false;
        }
        return calls_nothing(*assign.value);
      }
      case ast::StmtKind::AnnAssign: {
        const auto& ann_assign = *stmt.as<ast::StmtAnnAssign>();
        // The annotation is an expression too, so a call in it counts. `cls.x: int` has no value
        // to check.
        return is_attribute_of_the_class(*ann_assign.target) && calls_nothing(*ann_assign.annotation) &&
               (!ann_assign.value || calls_nothing(*ann_assign.value));
      }
      case ast::StmtKind::AugAssign: {
        const auto& aug_assign = *stmt.as<ast::StmtAugAssign>();
        return is_attribute_of_the_class(*aug_assign.target) && calls_nothing(*aug_assign.value);
      }
      case ast::StmtKind::Return: {
        const auto& value = stmt.as<ast::StmtReturn>()->value;
        if (!value) return true;
        // Only a name will do here: `return super().__new__(mcs)` is refused, as the call was
        // never bound.
        if (hook_.name == "__new__") return is_class_name(*value);
        return value->is<ast::ExprNoneLiteral>();
      }
      case ast::StmtKind::If: {
        const auto& if_stmt = *stmt.as<ast::StmtIf>();
        if (!calls_nothing(*if_stmt.test) || !body_only_sets_attributes(if_stmt.body)) return false;
        for (const ast::ElifElseClause& clause : if_stmt.elif_else_clauses) {
          // An `else` clause has no test.
          if (clause.test && !calls_nothing(*clause.test)) return false;
          if (!body_only_sets_attributes(clause.body)) return false;
        }
        return true;
      }
      // Loops, `with`, `try`, nested definitions, imports and the like are refused unexamined.
      default:
        return false;
    }
  }

  // Held by reference: the syntax tree must outlive this object.
  const ast::StmtFunctionDef& hook_;
  // The parameter given the class, and the names bound to what super().__new__ makes.
  std::vector<std::string> class_names_;
};

}  // namespace

bool sets_only_attributes_of_the_class(const ast::StmtFunctionDef& hook) {
  // A decorator may do anything; __init_subclass__ is a class method anyway.
  for (const ast::Decorator& decorator : hook.decorators) {
    const auto* name = decorator.expression->as<ast::ExprName>();
    if (name == nullptr || name->id != "classmethod" || hook.name != "__init_subclass__") return false;
  }
  if (hook.is_async) return false;
  HookBody body(hook);
  return body.body_only_sets_attributes(hook.body);
}

}  // namespace vorn::treeshake
