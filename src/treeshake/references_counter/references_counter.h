#pragma once

// Counts, per fully qualified name, the references made from code that is in use,
// one module at a time and over repeated passes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "common/collections/seeded_hash.h"
#include "common/errors/io_error.h"

namespace vorn::treeshake {

class ReferencesCounter {
 public:
  ReferencesCounter(CountMap references_counts, TextMap import_aliases, TextSet safe_decorators);

  // Counts the references made in one module file; a file that cannot be read is an error.
  IoStatus visit_module(const std::string& module_spec, const std::filesystem::path& source_path);

  // Starts a pass: no names added yet.
  void reset_counter();

  // Fully qualified name to the number of references counted; 0 means known only.
  CountMap references_counts;
  // Names added to references_counts since construction or the last reset.
  uint64_t new_references_count = 0;

  const TextMap& import_aliases() const { return import_aliases_; }
  const TextSet& safe_decorators() const { return safe_decorators_; }
  const std::string& module_spec() const { return module_spec_; }
  const std::filesystem::path& source_path() const { return source_path_; }

 private:
  TextMap import_aliases_;
  TextSet safe_decorators_;
  std::string module_spec_;
  std::filesystem::path source_path_;
  // While set, every statement and expression visited counts its names.
  bool counting_ = false;
};

}  // namespace vorn::treeshake
