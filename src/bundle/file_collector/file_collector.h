#pragma once

// Finds every module file a program reaches through its imports, starting from the
// entry modules it is given, and records each one with its source text.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/collections/seeded_hash.h"
#include "common/module_spec/module_location.h"

namespace vorn::bundle {

// Locates a module spec's file: the host callback in the extension, a table in tests.
using ModuleLocator = std::function<std::optional<vorn::module_spec::ModuleLocation>(const std::string&)>;

class FileCollector {
 public:
  FileCollector(std::string package, TextMap import_aliases);

  // Collects the module and, recursively, every module it imports: `import` and
  // `from ... import` statements at any depth, and `__import__` or
  // `<importlib>.import_module` called with a string literal. Standard-library modules
  // are never followed, and each module file is walked at most once. A module that
  // cannot be located or read is skipped; a syntax error or a relative import beyond
  // the top-level package stops with a fatal error, and this collector then holds what
  // it held before plus the module named here.
  //
  // Modules are walked depth first: an import is followed, and the module it names
  // walked to its end, before the importing module's walk goes on. The walk keeps the
  // suspended modules on a stack of its own rather than on the call stack, so chains
  // of imports of any length are followed.
  void process_module(const std::string& module_spec, const ModuleLocator& locate);

  // Kept for the caller; the collection itself does not read it.
  std::string package;
  // One entry per module reached that has a file: its source text, or none for a file
  // that is not Python source.
  vorn::module_spec::FileMap collected_files;

  const TextMap& import_aliases() const { return import_aliases_; }
  // For each alias key's package, the packages of the values standing for its modules.
  const StringMap<TextSet>& alias_packages() const { return alias_packages_; }

 private:
  struct ModuleWalk;

  // Steps 1 to 9 of processing a spec: locate it, skip it when it is collected, not
  // Python source or unreadable; else record it, parse it and return the walk of its
  // module. Every entry added is appended to `added`.
  std::optional<ModuleWalk> start_module(const std::string& module_spec, const ModuleLocator& locate,
                                         std::vector<vorn::module_spec::ModuleLocation>& added);

  TextMap import_aliases_;
  StringMap<TextSet> alias_packages_;
};

}  // namespace vorn::bundle
