#include "common/ast/finders/find_dynamic_import.h"

#include "common/ast/checkers/is_dynamic_import.h"
#include "common/ast/full_name/get_full_name_for_expr.h"

namespace vorn::ast {

namespace {

// The value of a string literal, its implicitly concatenated parts joined.
std::string string_literal_text(const ExprStringLiteral& literal) {
  size_t size = 0;
  for (const StringLiteral& part : literal.value.parts()) size += part.value.size();
  std::string text;
  text.reserve(size);
  for (const StringLiteral& part : literal.value.parts()) text += part.value;
  return text;
}

// The module spec imported by `value`, when it is a dynamic import call whose first
// positional argument is a string literal.
std::optional<std::string> dynamically_imported_spec(const Expr& value, std::optional<std::string_view> importlib_alias) {
  if (!value.is<ExprCall>()) return std::nullopt;
  const Expr* argument = is_dynamic_import(value, importlib_alias);
  if (!argument) return std::nullopt;
  const auto* literal = argument->as<ExprStringLiteral>();
  if (!literal) return std::nullopt;
  return string_literal_text(*literal);
}

}  // namespace

std::vector<DynamicImport> find_dynamic_import(const Stmt& stmt, std::optional<std::string_view> importlib_alias) {
  std::vector<DynamicImport> imports;
  const Expr* value = nullptr;
  if (const auto* assign = stmt.as<StmtAssign>()) {
    value = assign->value.get();
  } else if (const auto* ann_assign = stmt.as<StmtAnnAssign>()) {
    value = ann_assign->value.get();
  }
  if (!value) return imports;
  // The call decides alone; the targets only name what it binds.
  std::optional<std::string> module_spec = dynamically_imported_spec(*value, importlib_alias);
  if (!module_spec) return imports;

  std::vector<std::string> bound_names;
  if (const auto* assign = stmt.as<StmtAssign>()) {
    for (const Expr& target : assign->targets) append_full_names_for_expr(target, bound_names);
  } else {
    append_full_names_for_expr(*stmt.as<StmtAnnAssign>()->target, bound_names);
  }
  imports.reserve(bound_names.size());
  for (std::string& name : bound_names) imports.push_back(DynamicImport{std::move(name), *module_spec});
  return imports;
}

}  // namespace vorn::ast
