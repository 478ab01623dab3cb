#include "treeshake/nodes_remover/module_rewrite.h"

#include <utility>

#include "common/ast/generate_source.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/transformer.h"
#include "treeshake/references_holder/references_holder.h"

namespace vorn::treeshake {

namespace {

const std::string& bound_name(const ast::Alias& alias) { return alias.asname ? *alias.asname : alias.name; }

// The transformer that decides, statement by statement, what stays in one module.
class ModuleRewrite final : public ast::Transformer<ModuleRewrite>, public ReferencesHolder {
 public:
  ModuleRewrite(const RemovalCounts& counts, const std::string& module_spec, const std::filesystem::path& source_path)
      : counts_(counts), module_spec_(module_spec), provider_(module_spec, source_path) {}

  // Drops an unreferenced definition, assignment or import (counting it); descends into
  // a referenced one, keeping only its referenced import names. Every other statement
  // is kept whole, with nothing inside it examined.
  std::optional<ast::Stmt> visit_stmt(ast::Stmt stmt);
  // An expression holds no statement, so nothing in it is judged: it is kept as it is,
  // without walking (and moving) each of its nodes.
  std::optional<ast::Expr> visit_expr(ast::Expr expr) { return expr; }

  uint32_t statements_removed = 0;

 private:
  const ast::FullyQualifiedNameProvider& provider() const override { return provider_; }
  uint64_t count_of(std::string_view name) const override { return counts_.count_of(name); }
  bool has_count(std::string_view name) const { return count_of(name) != 0; }
  void keep_referenced_aliases(ast::StmtImport& import) const;
  void keep_referenced_aliases(ast::StmtImportFrom& import_from) const;

  const RemovalCounts& counts_;
  const std::string& module_spec_;
  ast::FullyQualifiedNameProvider provider_;
};

std::optional<ast::Stmt> ModuleRewrite::visit_stmt(ast::Stmt stmt) {
  if (!is_judged_by_names(stmt)) return stmt;
  // A store into an object in a module in use counts whole (it is judged by what it
  // changes, not by its names, which here resolve without the module's imports).
  if (stores_into_an_object(stmt) && has_count(module_spec_)) return stmt;
  if (!has_references_for_stmt(stmt)) {
    ++statements_removed;
    return std::nullopt;
  }
  ast::FullyQualifiedNameProviderScope scope = provider_.enter_scope(stmt);
  if (ast::StmtImport* import = stmt.as<ast::StmtImport>()) keep_referenced_aliases(*import);
  if (ast::StmtImportFrom* import_from = stmt.as<ast::StmtImportFrom>()) keep_referenced_aliases(*import_from);
  std::optional<ast::Stmt> walked = ast::walk_stmt(*this, std::move(stmt));
  provider_.exit_scope(std::move(scope));
  return walked;
}

void ModuleRewrite::keep_referenced_aliases(ast::StmtImport& import) const {
  ast::NodeList<ast::Alias> kept;
  for (ast::Alias& alias : import.names) {
    if (has_count(alias.name)) kept.push_back(std::move(alias));
  }
  import.names = std::move(kept);
}

// Aliases come out grouped by the module they resolve to, each bound name at most once,
// so that a name imported from several candidate modules is not bound twice.
void ModuleRewrite::keep_referenced_aliases(ast::StmtImportFrom& import_from) const {
  auto modules = ast::get_import_from_absolute_module_spec(import_from, provider_.get_parent_package(), true);
  ast::NodeList<ast::Alias> kept;
  if (modules) {
    TextSet taken_bound_names;
    std::string name;
    for (const std::string& module : modules.value()) {
      for (const ast::Alias& alias : import_from.names) {
        if (taken_bound_names.contains(bound_name(alias))) continue;
        name.assign(module).append(".").append(alias.name);
        if (alias.name != "*" && !has_count(name)) continue;
        taken_bound_names.insert(bound_name(alias));
        kept.push_back(alias);
      }
    }
  }
  import_from.names = std::move(kept);
}

}  // namespace

uint64_t RemovalCounts::count_of(std::string_view name) const {
  auto found = own.find(name);
  if (found != own.end()) return found->second;
  return shared == nullptr ? 0 : shared->stored_count(name);
}

RewrittenModule rewrite_module(const RemovalCounts& counts, const std::string& module_spec,
                               const std::filesystem::path& source_path, ast::ParsedModule& parsed,
                               const source_encoding::DecodedSource& decoded) {
  ModuleRewrite rewrite(counts, module_spec, source_path);
  // The body is given up to the walk: its statements are rewritten in place, not copied.
  ast::NodeList<ast::Stmt> kept = ast::walk_body(rewrite, std::move(parsed.module.body));
  std::string source = ast::generate_source(kept, parsed, decoded.text);
  RewrittenModule rewritten{module_spec, std::nullopt,
                            source_encoding::DecodedSource{std::string(), decoded.declaration, decoded.header},
                            rewrite.statements_removed};
  if (!source.empty() && !kept.empty()) rewritten.source = std::move(source);
  parsed.module.body = std::move(kept);
  return rewritten;
}

}  // namespace vorn::treeshake
