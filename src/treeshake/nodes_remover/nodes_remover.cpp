#include "treeshake/nodes_remover/nodes_remover.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/ast/parser/parse_failure.h"
#include "common/errors/fatal_error.h"
#include "common/files/file_operations.h"
#include "common/files/last_path_component.h"
#include "common/source_encoding/python_source_file.h"

namespace vorn::treeshake {

NodesRemover::NodesRemover(CountMap references_counts, const TextSet& known_modules, RemovalLayout layout)
    : counts_(std::make_unique<RemovalCounts>(RemovalCounts{std::move(references_counts), nullptr})), layout_(layout) {
  std::vector<std::string_view> referenced_names;
  for (const auto& [name, count] : counts_->own) {
    if (count != 0) referenced_names.push_back(name);
  }
  std::sort(referenced_names.begin(), referenced_names.end());
  mark_referenced_modules(known_modules, [&](std::string_view module) {
    auto name = std::lower_bound(referenced_names.begin(), referenced_names.end(), module);
    return name != referenced_names.end() && name->starts_with(module);
  });
}

NodesRemover::NodesRemover(const IndexedCountMap& references_counts, const TextSet& known_modules,
                           RemovalLayout layout)
    : counts_(std::make_unique<RemovalCounts>(RemovalCounts{CountMap(), &references_counts})), layout_(layout) {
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
  for (std::string_view module : referenced_modules) counts_->own[std::string(module)] = 1;
}

IoStatus NodesRemover::process_module(const std::string& module_spec, const std::filesystem::path& source_path) {
  module_spec_ = module_spec;
  source_path_ = source_path;

  std::optional<RewrittenModule> rewritten;
  if (rewrite_ahead_) {
    rewritten = rewrite_ahead_->take(module_spec_, source_path_);
    // Once nothing more comes out, the workers are let go: the counts may change again.
    if (rewrite_ahead_->ended()) rewrite_ahead_.reset();
  }
  if (!rewritten) {
    IoResult<RewrittenModule> here = rewrite_here();
    if (!here) return make_err(std::move(here).error());
    rewritten = std::move(here).value();
  }
  statements_removed += rewritten->statements_removed;
  code_bytes_before += rewritten->code_bytes_before;
  // A module deleted keeps no code; one left empty as it never held a statement, none.
  code_bytes_after += rewritten->code_bytes_after;
  if (rewritten->regenerated) modules_regenerated.push_back(module_spec_);
  // Written back in the encoding it was read in, under its byte order mark and
  // encoding declaration.
  if (rewritten->source) {
    return source_encoding::write_python_source(source_path_, *rewritten->source, rewritten->written_as);
  }
  // A module that counts as referenced is imported by code that stays (import pkg.mod,
  // from pkg import mod, or a name below it): emptied, it must still be there to import.
  // One that never held a statement stays as it is.
  if (rewritten->unchanged && (!rewritten->emptied || has_count(module_spec_))) {
    ++modules_unchanged;
    return std::monostate{};
  }
  if (has_count(module_spec_)) return files::write_file(source_path_, std::string_view());
  return delete_emptied_module();
}

IoResult<bool> NodesRemover::strip_module(const std::string& module_spec, const std::filesystem::path& source_path) {
  module_spec_ = module_spec;
  source_path_ = source_path;
  rewrite_ahead_.reset();
  std::optional<ast::PreparedModule> prepared;
  if (parse_ahead_) prepared = parse_ahead_->take(source_path_);
  if (!prepared) prepared = ast::prepare_module(source_path_);
  if (!prepared->source) return make_err(std::move(prepared->source).error());
  if (!*prepared->parsed) ast::fail_parse(prepared->parsed->error(), prepared->source.value().text, source_path_);
  RewrittenModule stripped =
      vorn::treeshake::strip_module(module_spec_, prepared->parsed->value(), prepared->source.value(), layout_);
  if (parse_ahead_) parse_ahead_->give_back(std::move(*prepared));
  if (!stripped.source) return false;
  if (IoStatus written = source_encoding::write_python_source(source_path_, *stripped.source, stripped.written_as);
      !written) {
    return make_err(std::move(written).error());
  }
  return true;
}

IoResult<RewrittenModule> NodesRemover::rewrite_here() {
  std::optional<ast::PreparedModule> prepared;
  if (parse_ahead_) prepared = parse_ahead_->take(source_path_);
  if (!prepared) prepared = ast::prepare_module(source_path_);
  if (!prepared->source) return make_err(std::move(prepared->source).error());
  if (!*prepared->parsed) ast::fail_parse(prepared->parsed->error(), prepared->source.value().text, source_path_);
  RewrittenModule rewritten =
      rewrite_module(*counts_, module_spec_, source_path_, prepared->parsed->value(), prepared->source.value(), layout_);
  // The tree goes back to be freed where it was made.
  if (parse_ahead_) parse_ahead_->give_back(std::move(*prepared));
  return rewritten;
}

void NodesRemover::read_ahead(std::vector<std::filesystem::path> source_paths) {
  rewrite_ahead_.reset();
  parse_ahead_.reset();
  parse_ahead_ = std::make_unique<ast::ParseAhead>(std::move(source_paths), ast::ParseAhead::kDepthForRewriting);
}

void NodesRemover::read_ahead_modules(const std::vector<module_spec::ModuleLocation>& modules) {
  parse_ahead_.reset();
  rewrite_ahead_.reset();
  if (!modules.empty()) rewrite_ahead_ = std::make_unique<RewriteAhead>(*counts_, modules, threads::default_worker_count(), layout_);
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

}  // namespace vorn::treeshake
