#pragma once

// Rewrites module files without the definitions, assignments and imports that nothing
// references, deleting files (and their directory) that are left empty.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/parse_ahead.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/transformer.h"
#include "common/collections/seeded_hash.h"
#include "common/errors/io_error.h"
#include "treeshake/references_counter/indexed_count_map.h"
#include "treeshake/references_holder/references_holder.h"

namespace vorn::treeshake {

// The transformer that decides, statement by statement, what stays in a module.
class NodesRemover final : public ast::Transformer<NodesRemover>, public ReferencesHolder {
 public:
  // known_modules is used here only: a known module with any referenced name below it
  // is itself marked referenced.
  NodesRemover(CountMap references_counts, const TextSet& known_modules);
  // The same reading a counter's counts, which must outlive the remover and stay as
  // they are while it works; they hold the index of the referenced names.
  NodesRemover(const IndexedCountMap& references_counts, const TextSet& known_modules);

  // Removes the unreferenced statements of one module file and writes or deletes it.
  // A text that does not parse stops the operation with a FatalError.
  IoStatus process_module(const std::string& module_spec, const std::filesystem::path& source_path);

  // Reads and parses these files on a worker thread while modules are processed:
  // processing the same files in the same order then finds them parsed. Processing any
  // other file stops the reading ahead; the results are the same either way.
  void read_ahead(std::vector<std::filesystem::path> source_paths);

  // Drops an unreferenced definition, assignment or import (counting it); descends into
  // a referenced one, keeping only its referenced import names. Every other statement
  // is kept whole, with nothing inside it examined.
  std::optional<ast::Stmt> visit_stmt(ast::Stmt stmt);
  // An expression holds no statement, so nothing in it is judged: it is kept as it is,
  // without walking (and moving) each of its nodes.
  std::optional<ast::Expr> visit_expr(ast::Expr expr) { return expr; }

  // Statements removed so far, at every depth, over the remover's life.
  uint32_t statements_removed = 0;

  // The counts given to the constructor, with the referenced known modules set to 1;
  // for a remover reading a counter's counts, those modules alone.
  const CountMap& references_counts() const { return references_counts_; }
  const std::string& module_spec() const { return module_spec_; }
  const std::filesystem::path& source_path() const { return source_path_; }

 private:
  const ast::FullyQualifiedNameProvider& provider() const override { return provider_; }
  uint64_t count_of(std::string_view name) const override;
  bool has_count(std::string_view name) const;
  void keep_referenced_aliases(ast::StmtImport& import) const;
  void keep_referenced_aliases(ast::StmtImportFrom& import_from) const;
  template <class HasReferencedName>
  void mark_referenced_modules(const TextSet& known_modules, HasReferencedName has_referenced_name);
  // Deletes an emptied module file and then its directory if nothing else is left in it.
  IoStatus delete_emptied_module() const;

  CountMap references_counts_;
  // The counter's counts, read where references_counts_ has no entry; null when the
  // counts were given as a map.
  const IndexedCountMap* shared_counts_ = nullptr;
  std::string module_spec_;
  std::filesystem::path source_path_;
  ast::FullyQualifiedNameProvider provider_;
  // The files of read_ahead, being read and parsed on a worker thread.
  std::unique_ptr<ast::ParseAhead> parse_ahead_;
};

}  // namespace vorn::treeshake
