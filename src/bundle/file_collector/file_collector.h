#pragma once

// Finds every module file a program reaches through its imports, starting from the
// entry modules it is given, and records each one with its source text.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ast/syntax/nodes.h"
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
  void process_module(const std::string& module_spec, const ModuleLocator& locate);

  // Kept for the caller; the collection itself does not read it. The collector of a
  // module being walked holds that module's current package.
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
  class ModuleWalker;

  // The collector that walks one module for `parent`: the module's current package, no
  // importlib alias, and the parent's maps, lent to it for the walk (see give_back).
  FileCollector(FileCollector& parent, std::string package);
  // Returns the lent maps to `parent`. After a completed walk they hold what the module
  // collector added, and those entries become the parent's additions; after a fatal
  // error the additions are withdrawn first, so the parent gets its maps as they were.
  void give_back(FileCollector& parent, bool walk_completed);
  // Inserts an entry that is not in collected_files yet.
  void add_file(const vorn::module_spec::ModuleLocation& location, std::optional<std::string> text);

  void walk_module(const std::vector<ast::Stmt>& statements, const ModuleLocator& locate);
  void process_import(const ast::StmtImport& import, const ModuleLocator& locate);
  void process_import_from(const ast::StmtImportFrom& import_from, const ModuleLocator& locate);
  void process_dynamic_import(const ast::Expr& expr, const ModuleLocator& locate);
  // Adds the packages that the alias package map gives for `module_spec`, if any.
  void add_alias_packages(const std::string& module_spec, TextSet& specs) const;

  TextMap import_aliases_;
  StringMap<TextSet> alias_packages_;
  std::optional<std::string> importlib_alias_;
  // Set in a module collector, which works on lent maps.
  bool lent_maps_ = false;
  // The keys added to collected_files by the module collectors of the current call, in
  // order, lent down with the maps; a module collector's own additions (and those of
  // the collectors below it) are the entries from added_files_start_ on.
  std::vector<vorn::module_spec::ModuleLocation> added_files_;
  size_t added_files_start_ = 0;
};

}  // namespace vorn::bundle
