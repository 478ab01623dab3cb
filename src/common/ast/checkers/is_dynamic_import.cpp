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

// One check for both constness variants: ExprT is Expr or const Expr.
template <class ExprT>
ExprT* first_argument_of_dynamic_import(ExprT& expr, std::optional<std::string_view> importlib_alias) {
  using CallT = std::conditional_t<std::is_const_v<ExprT>, const ExprCall, ExprCall>;
  CallT* call = expr.template as<ExprCall>();
  if (!call) return nullptr;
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
