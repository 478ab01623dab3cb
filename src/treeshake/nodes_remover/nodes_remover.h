#pragma once

// Rewrites module files without the definitions, assignments and imports that nothing
// references, deleting files (and their directory) that are left empty.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/collections/seeded_hash.h"
#include "common/errors/io_error.h"

namespace vorn::treeshake {

class NodesRemover {
 public:
  // known_modules is used here only: a known module with any referenced name below it
  // is itself marked referenced.
  NodesRemover(CountMap references_counts, const TextSet& known_modules);

  // Removes the unreferenced statements of one module file and writes or deletes it.
  IoStatus process_module(const std::string& module_spec, const std::filesystem::path& source_path);

  // Statements removed so far, at every depth, over the remover's life.
  uint32_t statements_removed = 0;

  const CountMap& references_counts() const { return references_counts_; }
  const std::string& module_spec() const { return module_spec_; }
  const std::filesystem::path& source_path() const { return source_path_; }

 private:
  CountMap references_counts_;
  std::string module_spec_;
  std::filesystem::path source_path_;
};

}  // namespace vorn::treeshake
