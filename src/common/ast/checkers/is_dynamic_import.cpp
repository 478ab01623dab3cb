#include "common/ast/checkers/is_dynamic_import.h"

#include <string>
#include <type_traits>
#include <vector>

#include "common/ast/full_name/get_full_name_for_expr.h"

namespace vorn::ast {

namespace {

constexpr std::string_view kImportModuleSuffix = ".import_module";

bool is_import_call_name(std::string_view name, std::optional<std::string_view> importlib_alias) {
  if (name == "__import__") return true;
  return importlib_alias && name.size() == importlib_alias->size() + kImportModuleSuffix.size() &&
         name.starts_with(*importlib_alias) && name.ends_with(kImportModuleSuffix);
}

// Whether any full name of `callee` could be a dynamic import's. Full names are made
// of the identifiers of the callee's names and attributes (followed through calls,
// subscripts, walrus targets and tuples), joined by dots: "__import__" can only be a
// name of that id, and a full name ending in ".import_module" only ends in an attribute
// of that name. Most calls fail this at once, which spares building their full names.
bool may_name_dynamic_import(const Expr& callee, bool has_importlib_alias) {
  switch (callee.kind()) {
    case ExprKind::Name:
      return callee.as<ExprName>()->id == "__import__";
    case ExprKind::Attribute: {
      const ExprAttribute& attribute = *callee.as<ExprAttribute>();
      if (has_importlib_alias && attribute.attr == kImportModuleSuffix.substr(1)) return true;
      return may_name_dynamic_import(*attribute.value, has_importlib_alias);
    }
    case ExprKind::Call:
      return may_name_dynamic_import(*callee.as<ExprCall>()->func, has_importlib_alias);
    case ExprKind::Subscript:
      return may_name_dynamic_import(*callee.as<ExprSubscript>()->value, has_importlib_alias);
    case ExprKind::NamedExpr:
      return may_name_dynamic_import(*callee.as<ExprNamedExpr>()->target, has_importlib_alias);
    case ExprKind::Tuple:
      for (const Expr& element : callee.as<ExprTuple>()->elts) {
        if (may_name_dynamic_import(element, has_importlib_alias)) return true;
      }
      return false;
    default:
      return false;
  }
}

// One check for both constness variants: ExprT is Expr or const Expr.
template <class ExprT>
ExprT* first_argument_of_dynamic_import(ExprT& expr, std::optional<std::string_view> importlib_alias) {
  using CallT = std::conditional_t<std::is_const_v<ExprT>, const ExprCall, ExprCall>;
  CallT* call = expr.template as<ExprCall>();
  if (!call || !may_name_dynamic_import(*call->func, importlib_alias.has_value())) return nullptr;
  bool matches = false;
  for (const std::string& name : get_full_name_for_expr(*call->func)) {
    if (is_import_call_name(name, importlib_alias)) {
      matches = true;
      break;
    }
  }
  if (!matches || call->arguments.args.empty()) return nullptr;
  return &call->arguments.args.front();
}

}  // namespace

const Expr* is_dynamic_import(const Expr& expr, std::optional<std::string_view> importlib_alias) {
  return first_argument_of_dynamic_import(expr, importlib_alias);
}

Expr* is_dynamic_import_mut(Expr& expr, std::optional<std::string_view> importlib_alias) {
  return first_argument_of_dynamic_import(expr, importlib_alias);
}

}  // namespace vorn::ast
