#pragma once

// Finds every module file a program reaches through its imports, starting from the
// entry modules it is given, and records each one with its source text.

#include <functional>
#include <optional>
#include <string>

#include "common/collections/seeded_hash.h"
#include "common/module_spec/module_location.h"

namespace vorn::bundle {

// Locates a module spec's file: the host callback in the extension, a table in tests.
using ModuleLocator = std::function<std::optional<vorn::module_spec::ModuleLocation>(const std::string&)>;

class FileCollector {
 public:
  FileCollector(std::string package, TextMap import_aliases);

  // Collects the module and, recursively, every module it imports.
  void process_module(const std::string& module_spec, const ModuleLocator& locate);

  // Kept for the caller; the collection itself does not read it.
  std::string package;
  // One entry per module reached that has a file: its source text, or none for a file
  // that is not Python source.
  vorn::module_spec::FileMap collected_files;

  const TextMap& import_aliases() const { return import_aliases_; }
  // For each alias key's package, the packages of the values standing for its modules.
  const StringMap<TextSet>& alias_packages() const { return alias_packages_; }
  // The local name of `importlib` in the module being walked.
  const std::optional<std::string>& importlib_alias() const { return importlib_alias_; }

 private:
  TextMap import_aliases_;
  StringMap<TextSet> alias_packages_;
  std::optional<std::string> importlib_alias_;
};

}  // namespace vorn::bundle
