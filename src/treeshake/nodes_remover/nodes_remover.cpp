#include "treeshake/nodes_remover/nodes_remover.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/ast/generate_source.h"
#include "common/ast/get_import_from_absolute_module_spec.h"
#include "common/ast/parser/parser.h"
#include "common/errors/fatal_error.h"
#include "common/files/file_operations.h"
#include "common/files/last_path_component.h"
#include "common/source_encoding/python_source_file.h"

namespace vorn::treeshake {

namespace {

const std::string& bound_name(const ast::Alias& alias) { return alias.asname ? *alias.asname : alias.name; }

}  // namespace

NodesRemover::NodesRemover(CountMap references_counts, const TextSet& known_modules)
    : references_counts_(std::move(references_counts)), provider_(std::string(), std::filesystem::path()) {
  std::vector<std::string_view> referenced_names;
  for (const auto& [name, count] : references_counts_) {
    if (count != 0) referenced_names.push_back(name);
  }
  std::sort(referenced_names.begin(), referenced_names.end());
  mark_referenced_modules(known_modules, [&](std::string_view module) {
    auto name = std::lower_bound(referenced_names.begin(), referenced_names.end(), module);
    return name != referenced_names.end() && name->starts_with(module);
  });
}

NodesRemover::NodesRemover(const IndexedCountMap& references_counts, const TextSet& known_modules)
    : shared_counts_(&references_counts), provider_(std::string(), std::filesystem::path()) {
  mark_referenced_modules(known_modules, [&](std::string_view module) {
    return references_counts.has_nonzero_key_with_prefix(module);
  });
}

template <class HasReferencedName>
void NodesRemover::mark_referenced_modules(const TextSet& known_modules, HasReferencedName has_referenced_name) {
  // A module counts as referenced once anything whose name begins with its spec is:
  // a plain byte-prefix test, no dot boundary. The names are looked up in sorted order,
  // so each test is a search rather than a scan of every name.
  std::vector<std::string_view> referenced_modules;
  for (const std::string& module : known_modules) {
    if (has_referenced_name(module)) referenced_modules.push_back(module);
  }
  for (std::string_view module : referenced_modules) references_counts_[std::string(module)] = 1;
}

IoStatus NodesRemover::process_module(const std::string& module_spec, const std::filesystem::path& source_path) {
  module_spec_ = module_spec;
  source_path_ = source_path;
  provider_ = ast::FullyQualifiedNameProvider(module_spec_, source_path_);

  std::optional<ast::PreparedModule> prepared;
  if (parse_ahead_) prepared = parse_ahead_->take(source_path_);
  if (!prepared) prepared = ast::prepare_module(source_path_);
  if (!prepared->source) return make_err(std::move(prepared->source).error());
  if (!*prepared->parsed) fail_unexpected(prepared->parsed->error().debug_rendering());
  const source_encoding::DecodedSource& decoded = prepared->source.value();
  ast::ParsedModule& parsed = prepared->parsed->value();

  // The body is given up to the walk: its statements are rewritten in place, not copied.
  ast::NodeList<ast::Stmt> kept = ast::walk_body(*this, std::move(parsed.module.body));
  std::string source = ast::generate_source(kept, parsed, decoded.text);
  const bool keeps_statements = !source.empty() && !kept.empty();
  // Written back in the encoding it was read in, under its byte order mark and
  // encoding declaration.
  IoStatus written = keeps_statements ? source_encoding::write_python_source(source_path_, source, decoded)
                                      : IoStatus(std::monostate());
  if (parse_ahead_) {
    // The tree goes back to be freed where it was made.
    parsed.module.body = std::move(kept);
    parse_ahead_->give_back(std::move(*prepared));
  }
  if (keeps_statements) return written;
  // A module that counts as referenced is imported by code that stays (import pkg.mod,
  // from pkg import mod, or a name below it): emptied, it must still be there to import.
  if (has_count(module_spec_)) return files::write_file(source_path_, std::string_view());
  return delete_emptied_module();
}

void NodesRemover::read_ahead(std::vector<std::filesystem::path> source_paths) {
  parse_ahead_.reset();
  parse_ahead_ = std::make_unique<ast::ParseAhead>(std::move(source_paths), ast::ParseAhead::kDepthForRewriting);
}

IoStatus NodesRemover::delete_emptied_module() const {
  std::filesystem::path directory = source_path_.parent_path();
  // A package's "__init__.py" goes only with its directory: while anything else is in
  // there the package must stay importable, so the file is left exactly as it was.
  if (files::last_path_component(source_path_.native()) == "__init__.py") {
    IoResult<std::size_t> entries = files::count_directory_entries(directory);
    if (!entries) return make_err(std::move(entries).error());
    if (entries.value() != 1) return std::monostate{};
  }
  if (IoStatus deleted = files::delete_file(source_path_); !deleted) return deleted;
  IoResult<std::size_t> remaining = files::count_directory_entries(directory);
  if (!remaining) return make_err(std::move(remaining).error());
  if (remaining.value() == 0) return files::remove_directory(directory);
  return std::monostate{};
}

std::optional<ast::Stmt> NodesRemover::visit_stmt(ast::Stmt stmt) {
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

bool NodesRemover::has_count(std::string_view name) const { return count_of(name) != 0; }

uint64_t NodesRemover::count_of(std::string_view name) const {
  auto found = references_counts_.find(name);
  if (found != references_counts_.end()) return found->second;
  return shared_counts_ == nullptr ? 0 : shared_counts_->count_of(name);
}

void NodesRemover::keep_referenced_aliases(ast::StmtImport& import) const {
  ast::NodeList<ast::Alias> kept;
  for (ast::Alias& alias : import.names) {
    if (has_count(alias.name)) kept.push_back(std::move(alias));
  }
  import.names = std::move(kept);
}

// Aliases come out grouped by the module they resolve to, each bound name at most once,
// so that a name imported from several candidate modules is not bound twice.
void NodesRemover::keep_referenced_aliases(ast::StmtImportFrom& import_from) const {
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

}  // namespace vorn::treeshake
