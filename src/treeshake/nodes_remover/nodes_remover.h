#pragma once

// Rewrites module files without the definitions, assignments and imports that nothing
// references, deleting files (and their directory) that are left empty.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/parse_ahead.h"
#include "common/collections/seeded_hash.h"
#include "common/errors/io_error.h"
#include "common/module_spec/module_location.h"
#include "treeshake/nodes_remover/module_rewrite.h"
#include "treeshake/nodes_remover/rewrite_ahead.h"
#include "treeshake/references_counter/indexed_count_map.h"

namespace vorn::treeshake {

class NodesRemover {
 public:
  // known_modules is used here only: a known module with any referenced name below it
  // is itself marked referenced.
  NodesRemover(CountMap references_counts, const TextSet& known_modules, RemovalLayout layout = {});
  // The same reading a counter's counts, which must outlive the remover and stay as
  // they are while it works (its rewriting ahead included); they hold the index of the
  // referenced names.
  NodesRemover(const IndexedCountMap& references_counts, const TextSet& known_modules, RemovalLayout layout = {});

  // Removes the unreferenced statements of one module file and writes or deletes it.
  // A text that does not parse stops the operation with a FatalError.
  IoStatus process_module(const std::string& module_spec, const std::filesystem::path& source_path);

  // Strips one module file that is not shaken, as the layout's `strip` asks, keeping
  // every statement, and writes it back when that changed it: whether it did. The
  // counts are not read.
  IoResult<bool> strip_module(const std::string& module_spec, const std::filesystem::path& source_path);

  // Reads and parses these files on worker threads while modules are processed:
  // processing the same files in the same order then finds them parsed. Processing any
  // other file stops the reading ahead; the results are the same either way.
  void read_ahead(std::vector<std::filesystem::path> source_paths);
  // The same for these modules, which the workers also rewrite: processing them in the
  // same order, under the same specs, only writes (or deletes) each file. The counts
  // are read meanwhile, until every module was processed or another one stopped it.
  void read_ahead_modules(const std::vector<module_spec::ModuleLocation>& modules);
  // Whether workers may still read the counts (see read_ahead_modules).
  bool rewrites_ahead() const { return rewrite_ahead_ != nullptr; }

  // Statements removed so far, at every depth, over the remover's life.
  uint32_t statements_removed = 0;
  // Modules left byte for byte as they were (preserving a layout, nothing was cut from
  // them), so far.
  uint32_t modules_unchanged = 0;
  // The code bytes (see code_bytes.h) of the modules processed so far, as read and as
  // written: what shaking removed, whatever the layout.
  uint64_t code_bytes_before = 0;
  uint64_t code_bytes_after = 0;
  // The modules whose layout was to be preserved but that were printed again from their
  // tree (see RewrittenModule::regenerated), in the order processed.
  std::vector<std::string> modules_regenerated;

  // The counts given to the constructor, with the referenced known modules set to 1;
  // for a remover reading a counter's counts, those modules alone.
  const CountMap& references_counts() const { return counts_->own; }
  const std::string& module_spec() const { return module_spec_; }
  const std::filesystem::path& source_path() const { return source_path_; }

 private:
  bool has_count(std::string_view name) const { return counts_->count_of(name) != 0; }
  template <class HasReferencedName>
  void mark_referenced_modules(const TextSet& known_modules, HasReferencedName has_referenced_name);
  // The module being processed, rewritten here: from the file read ahead, or read now.
  IoResult<RewrittenModule> rewrite_here();
  // Deletes an emptied module file and then its directory if nothing else is left in it.
  IoStatus delete_emptied_module() const;

  // Where the workers find them, whatever the remover is moved to.
  std::unique_ptr<RemovalCounts> counts_;
  RemovalLayout layout_;
  std::string module_spec_;
  std::filesystem::path source_path_;
  // The files of read_ahead, being read and parsed on worker threads.
  std::unique_ptr<ast::ParseAhead> parse_ahead_;
  // The modules of read_ahead_modules, being rewritten on worker threads.
  std::unique_ptr<RewriteAhead> rewrite_ahead_;
};

}  // namespace vorn::treeshake
