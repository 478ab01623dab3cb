#include "bundle/file_collector/import_steps.h"

#include <string_view>
#include <utility>

#include "common/ast/checkers/is_dynamic_import.h"
#include "common/ast/checkers/is_importlib_import.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/syntax/string_literal_text.h"
#include "common/ast/visitor/syntax_visitor.h"
#include "common/errors/python_exception_value.h"
#include "common/module_spec/is_in_std_lib.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::bundle {

namespace {

// Walks a module's statements: the importlib alias is updated at every statement,
// imports are recorded and not walked into, and every other statement is walked down
// to its last expression, each expression tested for a dynamic import before its
// children.
class ImportStepsFinder final : public ast::SyntaxVisitor {
 public:
  ImportStepsFinder(const std::string& package, const TextMap& import_aliases,
                    const StringMap<TextSet>& alias_packages)
      : package_(package), import_aliases_(import_aliases), alias_packages_(alias_packages) {}

  std::vector<ImportStep> take_steps() { return std::move(steps_); }

  void visit_stmt(const ast::Stmt& stmt) override {
    if (std::optional<std::string> alias = ast::is_importlib_import(stmt)) importlib_alias_ = std::move(alias);
    if (const auto* import = stmt.as<ast::StmtImport>()) {
      add_import(*import);
    } else if (const auto* import_from = stmt.as<ast::StmtImportFrom>()) {
      add_import_from(*import_from);
    } else {
      walk_children(stmt);
    }
  }

  void visit_expr(const ast::Expr& expr) override {
    add_dynamic_import(expr);
    walk_children(expr);
  }

  void add_exported_submodule(const std::string& name) {
    if (treeshake::is_identifier_text(name)) add(package_ + "." + name);
  }

 private:
  void add(std::string module_spec) {
    if (!module_spec::is_in_std_lib(module_spec)) steps_.push_back(ImportStep{std::move(module_spec), std::nullopt, {}});
  }

  // Adds the packages that the alias package map gives for `module_spec`, if any.
  void add_alias_packages(const std::string& module_spec, TextSet& specs) const {
    auto packages = alias_packages_.find(module_spec);
    if (packages != alias_packages_.end()) specs.insert(packages->second.begin(), packages->second.end());
  }

  // Each imported name is processed at once; the names with the packages that stand
  // for them follow, in no particular order (the names themselves are collected by
  // then).
  void add_import(const ast::StmtImport& import) {
    TextSet specs;
    for (const ast::Alias& alias : import.names) {
      specs.insert(alias.name);
      add(alias.name);
      add_alias_packages(alias.name, specs);
    }
    for (const std::string& spec : specs) add(spec);
  }

  // Each resolved module, and each imported name as a module below it (it may be a
  // submodule: the host's answer decides), together with what stands for them.
  void add_import_from(const ast::StmtImportFrom& import_from) {
    auto resolved = ast::get_import_from_absolute_module_spec(import_from, package_, true);
    if (!resolved) {
      steps_.push_back(ImportStep{{}, debug_rendering(resolved.error()), std::source_location::current()});
      return;
    }
    auto add_with_aliases = [this](std::string spec, TextSet& specs) {
      auto alias = import_aliases_.find(spec);
      if (alias != import_aliases_.end()) specs.insert(alias->second);
      add_alias_packages(spec, specs);
      specs.insert(std::move(spec));
    };
    for (const std::string& module : resolved.value()) {
      TextSet specs;
      add_with_aliases(module, specs);
      for (const ast::Alias& alias : import_from.names) {
        if (alias.name != "*") add_with_aliases(module + "." + alias.name, specs);
      }
      for (const std::string& spec : specs) add(spec);
    }
  }

  void add_dynamic_import(const ast::Expr& expr) {
    if (!expr.is<ast::ExprCall>()) return;
    std::optional<std::string_view> alias;
    if (importlib_alias_) alias = *importlib_alias_;
    const ast::Expr* argument = ast::is_dynamic_import(expr, alias);
    if (!argument) return;
    if (const auto* literal = argument->as<ast::ExprStringLiteral>()) add(ast::string_literal_text(*literal));
  }

  const std::string& package_;
  const TextMap& import_aliases_;
  const StringMap<TextSet>& alias_packages_;
  std::optional<std::string> importlib_alias_;
  std::vector<ImportStep> steps_;
};

}  // namespace

std::vector<ImportStep> find_import_steps(ast::NodeList<ast::Stmt> statements, const std::string& package,
                                          bool is_package, const TextMap& import_aliases,
                                          const StringMap<TextSet>& alias_packages) {
  ImportStepsFinder finder(package, import_aliases, alias_packages);
  for (ast::Stmt& stmt : statements) {
    finder.visit_stmt(stmt);
    if (is_package && treeshake::assigns_module_exports(stmt)) {
      for (const std::string& name : treeshake::names_listed_in_exports(stmt)) finder.add_exported_submodule(name);
    }
    // Freed now, while the walk has left its nodes in the processor's cache, rather
    // than with the whole module.
    ast::Stmt walked = std::move(stmt);
  }
  return finder.take_steps();
}

}  // namespace vorn::bundle
