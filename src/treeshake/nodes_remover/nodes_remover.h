#pragma once

// Rewrites module files without the definitions, assignments and imports that nothing
// references, deleting files (and their directory) that are left empty.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "common/ast/syntax/nodes.h"
#include "common/ast/transformer/transformer.h"
#include "common/collections/seeded_hash.h"
#include "common/errors/io_error.h"

namespace vorn::treeshake {

// The transformer that decides, statement by statement, what stays in a module.
class NodesRemover : public ast::Transformer<NodesRemover> {
 public:
  // known_modules is used here only: a known module with any referenced name below it
  // is itself marked referenced.
  NodesRemover(CountMap references_counts, const TextSet& known_modules);

  // Removes the unreferenced statements of one module file and writes or deletes it.
  // A text that does not parse stops the operation with a FatalError.
  IoStatus process_module(const std::string& module_spec, const std::filesystem::path& source_path);

  // Drops an unreferenced definition, assignment or import (counting it); descends into
  // a referenced one, keeping only its referenced import names. Every other statement
  // is kept whole, with nothing inside it examined.
  std::optional<ast::Stmt> visit_stmt(ast::Stmt stmt);

  // Whether any name of the statement has a non-zero count.
  bool has_references_for_stmt(const ast::Stmt& stmt) const;

  // Statements removed so far, at every depth, over the remover's life.
  uint32_t statements_removed = 0;

  const CountMap& references_counts() const { return references_counts_; }
  const std::string& module_spec() const { return module_spec_; }
  const std::filesystem::path& source_path() const { return source_path_; }

 private:
  bool has_count(std::string_view name) const;
  // The statement's names as the counts are keyed; for a star import the modules it
  // reads from (none when the import cannot be resolved).
  std::vector<std::string> get_names_for_stmt(const ast::Stmt& stmt) const;
  void keep_referenced_aliases(ast::StmtImport& import) const;
  void keep_referenced_aliases(ast::StmtImportFrom& import_from) const;
  // Deletes an emptied module file and then its directory if nothing else is left in it.
  IoStatus delete_emptied_module() const;

  CountMap references_counts_;
  std::string module_spec_;
  std::filesystem::path source_path_;
  ast::FullyQualifiedNameProvider provider_;
};

}  // namespace vorn::treeshake
