#include "treeshake/references_counter/branches_that_run.h"

#include <algorithm>
#include <string_view>

#include "common/ast/visitor/syntax_visitor.h"

namespace vorn::treeshake {

namespace {

constexpr std::string_view kTypeChecking = "TYPE_CHECKING";

bool is_typing_module(std::string_view name) { return name == "typing" || name == "typing_extensions"; }

// Every name the module binds anywhere other than through the given import statements,
// and whether it star-imports (which may bind any name).
class OtherBindings final : public ast::SyntaxVisitor {
 public:
  explicit OtherBindings(const std::vector<const ast::Stmt*>& known_imports) : known_imports_(known_imports) {}

  TextSet names;
  bool binds_any_name = false;
  bool stores_type_checking_attribute = false;

  void visit_stmt(const ast::Stmt& stmt) override {
    if (std::find(known_imports_.begin(), known_imports_.end(), &stmt) != known_imports_.end()) return;
    if (const auto* import = stmt.as<ast::StmtImport>()) {
      for (const ast::Alias& alias : import->names) {
        names.insert(alias.asname ? *alias.asname : alias.name.substr(0, alias.name.find('.')));
      }
    } else if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      for (const ast::Alias& alias : import_from->names) {
        if (alias.name == "*") binds_any_name = true;
        names.insert(alias.asname.value_or(alias.name));
      }
    } else if (const auto* function = stmt.as<ast::StmtFunctionDef>()) {
      names.insert(function->name);
      add_parameters(*function->parameters);
    } else if (const auto* class_def = stmt.as<ast::StmtClassDef>()) {
      names.insert(class_def->name);
    } else if (const auto* global = stmt.as<ast::StmtGlobal>()) {
      names.insert(global->names.begin(), global->names.end());
    } else if (const auto* nonlocal = stmt.as<ast::StmtNonlocal>()) {
      names.insert(nonlocal->names.begin(), nonlocal->names.end());
    } else if (const auto* try_stmt = stmt.as<ast::StmtTry>()) {
      for (const ast::ExceptHandler& handler : try_stmt->handlers) {
        if (handler.name) names.insert(*handler.name);
      }
    }
    walk_children(stmt);
  }

  void visit_expr(const ast::Expr& expr) override {
    if (const auto* name = expr.as<ast::ExprName>()) {
      if (name->ctx != ast::ExprContext::Load) names.insert(name->id);
    } else if (const auto* attribute = expr.as<ast::ExprAttribute>()) {
      if (attribute->ctx != ast::ExprContext::Load && attribute->attr == kTypeChecking) {
        stores_type_checking_attribute = true;
      }
    } else if (const auto* lambda = expr.as<ast::ExprLambda>()) {
      if (lambda->parameters) add_parameters(*lambda->parameters);
    }
    walk_children(expr);
  }

  void visit_pattern(const ast::Pattern& pattern) override {
    if (const auto* as = pattern.as<ast::PatternMatchAs>()) {
      if (as->name) names.insert(*as->name);
    } else if (const auto* star = pattern.as<ast::PatternMatchStar>()) {
      if (star->name) names.insert(*star->name);
    } else if (const auto* mapping = pattern.as<ast::PatternMatchMapping>()) {
      if (mapping->rest) names.insert(*mapping->rest);
    }
    walk_children(pattern);
  }

 private:
  void add_parameters(const ast::Parameters& parameters) {
    for (const auto* list : {&parameters.posonlyargs, &parameters.args, &parameters.kwonlyargs}) {
      for (const ast::ParameterWithDefault& parameter : *list) names.insert(parameter.parameter.name);
    }
    if (parameters.vararg) names.insert(parameters.vararg->name);
    if (parameters.kwarg) names.insert(parameters.kwarg->name);
  }

  const std::vector<const ast::Stmt*>& known_imports_;
};

}  // namespace

BranchesThatRun::BranchesThatRun(const ast::NodeList<ast::Stmt>& module_body) {
  std::vector<const ast::Stmt*> known_imports;
  for (const ast::Stmt& stmt : module_body) {
    if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      if (import_from->level != 0 || !import_from->module || !is_typing_module(*import_from->module)) continue;
      bool binds_only_type_checking = true;
      for (const ast::Alias& alias : import_from->names) binds_only_type_checking &= alias.name == kTypeChecking;
      if (!binds_only_type_checking) continue;
      for (const ast::Alias& alias : import_from->names) type_checking_names_.insert(alias.asname.value_or(alias.name));
      known_imports.push_back(&stmt);
    } else if (const auto* import = stmt.as<ast::StmtImport>()) {
      bool binds_only_typing = true;
      for (const ast::Alias& alias : import->names) binds_only_typing &= is_typing_module(alias.name);
      if (!binds_only_typing) continue;
      for (const ast::Alias& alias : import->names) typing_module_names_.insert(alias.asname.value_or(alias.name));
      known_imports.push_back(&stmt);
    }
  }
  if (decides_nothing()) return;
  OtherBindings others(known_imports);
  others.walk_body(module_body);
  if (others.binds_any_name) {
    type_checking_names_.clear();
    typing_module_names_.clear();
    return;
  }
  // A name imported both as TYPE_CHECKING and as the module stands for neither.
  for (const std::string& name : typing_module_names_) {
    if (type_checking_names_.contains(name)) others.names.insert(name);
  }
  std::erase_if(type_checking_names_, [&](const std::string& name) { return others.names.contains(name); });
  std::erase_if(typing_module_names_, [&](const std::string& name) { return others.names.contains(name); });
  if (others.stores_type_checking_attribute) typing_module_names_.clear();
}

std::optional<bool> BranchesThatRun::value_of(const ast::Expr& test) const {
  if (decides_nothing()) return std::nullopt;
  if (const auto* name = test.as<ast::ExprName>()) {
    if (type_checking_names_.contains(name->id)) return false;
    return std::nullopt;
  }
  if (const auto* attribute = test.as<ast::ExprAttribute>()) {
    const auto* module = attribute->value->as<ast::ExprName>();
    if (module && attribute->attr == kTypeChecking && typing_module_names_.contains(module->id)) return false;
    return std::nullopt;
  }
  if (const auto* unary = test.as<ast::ExprUnaryOp>()) {
    if (unary->op != ast::UnaryOperator::Not) return std::nullopt;
    std::optional<bool> operand = value_of(*unary->operand);
    if (!operand) return std::nullopt;
    return !*operand;
  }
  if (const auto* bool_op = test.as<ast::ExprBoolOp>()) {
    // `a and b` is false when one operand is surely false, true when all are surely
    // true; `or` the other way round.
    const bool deciding = bool_op->op == ast::BoolOperator::Or;
    bool all_known = true;
    for (const ast::Expr& value : bool_op->values) {
      std::optional<bool> known = value_of(value);
      if (known && *known == deciding) return deciding;
      all_known &= known.has_value();
    }
    if (all_known) return !deciding;
  }
  return std::nullopt;
}

std::vector<bool> BranchesThatRun::branches_that_may_run(const ast::StmtIf& if_stmt) const {
  std::vector<bool> may_run;
  may_run.reserve(1 + if_stmt.elif_else_clauses.size());
  bool earlier_surely_true = false;
  auto add = [&](const ast::Expr* test) {
    std::optional<bool> value = test ? value_of(*test) : std::optional<bool>(true);
    may_run.push_back(!earlier_surely_true && value != false);
    earlier_surely_true = earlier_surely_true || value == true;
  };
  add(&*if_stmt.test);
  for (const ast::ElifElseClause& clause : if_stmt.elif_else_clauses) add(clause.test ? &*clause.test : nullptr);
  return may_run;
}

bool BranchesThatRun::has_branch_that_never_runs(const ast::StmtIf& if_stmt) const {
  if (decides_nothing()) return false;
  std::vector<bool> may_run = branches_that_may_run(if_stmt);
  return std::find(may_run.begin(), may_run.end(), false) != may_run.end();
}

}  // namespace vorn::treeshake
