#pragma once

// Finds every module file a program reaches through its imports, starting from the
// entry modules it is given, and records each one with its source text.

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bundle/file_collector/import_steps.h"
#include "common/collections/seeded_hash.h"
#include "common/module_spec/module_location.h"

namespace vorn::bundle {

// Locates a module spec's file: the host callback in the extension, a table in tests.
using ModuleLocator = std::function<std::optional<vorn::module_spec::ModuleLocation>(const std::string&)>;

using ModuleLocationSet = std::unordered_set<vorn::module_spec::ModuleLocation, vorn::module_spec::ModuleLocationHash,
                                             vorn::module_spec::ModuleLocationEqual>;

// A dynamic import of a walked file whose module name has no literal package part.
struct UnresolvedImportAt {
  std::filesystem::path path;
  size_t line = 0;  // 1-based
  std::string expression;  // the call as written
};

class ModuleReadAhead;

// The beginning of the fatal error's text for a module of more than max_module_bytes,
// followed by ": ", its size, " bytes, more than ", the limit, ": " and its path.
inline constexpr const char* kModuleTooLarge = "module too large";

class FileCollector {
 public:
  FileCollector(std::string package, TextMap import_aliases);

  // Collects the module and, recursively, every module it imports: `import` and
  // `from ... import` statements at any depth, and `__import__` or
  // `<importlib>.import_module` called with a string literal. Standard-library modules
  // are never followed, and each module file is walked at most once. A module that
  // cannot be located or read is skipped; a syntax error, bytes that cannot be
  // decoded as CPython decodes source, or a relative import beyond the top-level
  // package stops with a fatal error, and this collector then holds what it held
  // before plus the module named here.
  //
  // Beyond that, a dynamic import whose name is computed but starts with a literal
  // package part (`"pkg.readers." + name`) reaches every module below that package,
  // and, with `collect_string_modules`, a string literal naming a module of `package`
  // ("pkg.lexers.python", or "pkg.readers." for the modules below pkg.readers) reaches
  // that module. Each module reached this way may have its names read by computed
  // strings, so it is recorded to be kept whole; computed imports without a package
  // part are recorded as unresolved.
  //
  // Modules are walked depth first: an import is followed, and the module it names
  // walked to its end, before the importing module's walk goes on. The walk keeps the
  // suspended modules on a stack of its own rather than on the call stack, so chains
  // of imports of any length are followed.
  void process_module(const std::string& module_spec, const ModuleLocator& locate);

  // The package being shaken: string literals are matched against its modules.
  std::string package;
  // One entry per module reached that has a file: its source text, or none for a file
  // that is not Python source.
  vorn::module_spec::FileMap collected_files;
  // Whether string literals naming modules of `package` are followed (off by default).
  bool collect_string_modules = false;
  // Whether the branches of an `if` that never run (`if TYPE_CHECKING:`) are left
  // unwalked, their imports unfollowed (off by default).
  bool skip_unrun_branches = false;
  // Whether the imports in the body of a function (outside any other function) are set
  // apart rather than followed, until follow_functions_in_use names the function (off
  // by default): code that is never called imports nothing.
  bool defer_function_bodies = false;
  // With skip_unrun_branches, where the program is to run: a version ("3.11") and a
  // value of `sys.platform` ("linux"), each empty (the default) for every one. Tests of
  // the version and the platform that these decide leave their branches that cannot
  // run there unwalked.
  std::string target_python;
  std::string target_platform;
  // Whether a lookup that fails (the host's callback raised) stops the collection
  // instead of counting as a module without a file (off by default). The extension
  // picks its locator by it: a run that drops what it did not reach must not take a
  // failure for an absence.
  bool stop_on_failed_lookup = false;
  // Whether a module of `package` that only a computed import or a string reaches (a
  // step marked as a candidate) is walked only when `traced_modules` names it (off by
  // default): a run bounded by what a command imported leaves the others out, listed in
  // candidates_not_traced. Modules that imports name as written are walked as ever, and
  // so is a candidate any such import reaches too.
  bool bound_candidates_by_trace = false;
  TextSet traced_modules;
  // With bound_candidates_by_trace, the Python source modules left out and not collected:
  // one that an import as written reaches later is walked and taken off this set.
  ModuleLocationSet candidates_not_traced;
  // The most bytes of source a module may hold: a larger one stops the collection with
  // a fatal error (kModuleTooLarge) before its tree is built. No limit by default.
  uint64_t max_module_bytes = std::numeric_limits<uint64_t>::max();
  // The modules reached below the package part of a computed dynamic import, and those
  // named by string literals: each may be loaded by a computed name and is kept whole.
  ModuleLocationSet computed_import_files;
  ModuleLocationSet string_module_files;
  // The Python twins of extension modules (md.py beside md.cpython-313-...so), walked as
  // the modules: the extension does what its twin does, so each is counted whole and
  // left as it is.
  ModuleLocationSet extension_twin_files;
  // From the binaries of extension modules without a twin: the dotted names below
  // `package` they hold (and the prefixes of those tried as modules), and the
  // identifiers, which may be names they import or look up.
  TextSet extension_modules_named;
  TextSet extension_strings;
  // Extension modules without a twin whose binaries do not show their strings (Cython's
  // and mypyc's): they may import anything of their package.
  ModuleLocationSet opaque_extension_files;
  // What import statements import that the host does not find (a module neither in the
  // input nor in the standard library, or a namespace package, which has no file).
  TextSet unfound_modules;
  // The computed dynamic imports with no literal package part, in the order met.
  std::vector<UnresolvedImportAt> unresolved_imports;
  // Whether the files of a module's imports are read, parsed and walked on a worker
  // thread, ahead of the walk: they are then located when their importer's walk begins
  // rather than when it reaches them. The results are the same either way.
  bool read_ahead = true;
  // The names of the modules entered in collected_files by process_module, in the order
  // it reached them: a module comes before those it imports, unless a cycle of imports
  // reached them first.
  std::vector<std::string> collection_order;

  // Follows the imports set apart for each function named by its module, file and the
  // offset of its `def` in the file's text, as process_module follows a module's: each
  // function's once. Functions with nothing set apart are passed over.
  struct FunctionInUse {
    std::string module;
    std::filesystem::path path;
    size_t offset = 0;
  };
  void follow_functions_in_use(const std::vector<FunctionInUse>& functions, const ModuleLocator& locate);

  const TextMap& import_aliases() const { return import_aliases_; }
  // For each alias key's package, the packages of the values standing for its modules.
  const StringMap<TextSet>& alias_packages() const { return alias_packages_; }

 private:
  struct ModuleWalk;

  // Where the step's module is: nothing for a standard-library module, which is never
  // asked for, or one the host does not find.
  static std::optional<vorn::module_spec::ModuleLocation> locate_step(const ImportStep& step,
                                                                      const ModuleLocator& locate);
  // Steps 1 to 9 of processing a spec, from its location on: skip it when it is
  // collected, not Python source or unreadable; else record it, parse it and return the
  // walk of its module, which `read_ahead` may have parsed already. Every entry added
  // is appended to `added`. When the file does not parse (or decode), the host is asked
  // for the module once more before the operation stops, so that the file it found last
  // is the one at fault.
  std::optional<ModuleWalk> start_module(const ImportStep& step, std::optional<vorn::module_spec::ModuleLocation> location,
                                         const ModuleLocator& locate, ModuleReadAhead* read_ahead,
                                         std::vector<vorn::module_spec::ModuleLocation>& added);
  // The steps for the modules that an extension module without a twin names.
  ModuleWalk walk_of_extension_module(const vorn::module_spec::ModuleLocation& location);
  // Locates, as the walk begins, the modules of the steps up to the first that stops it,
  // and offers their files to `read_ahead`.
  void locate_ahead(ModuleWalk& walk, const ModuleLocator& locate, ModuleReadAhead& read_ahead) const;
  // The steps for a package and every module below it, each kept whole for `step`'s
  // reason; nothing when the package is not a folder with an "__init__" file.
  std::optional<ModuleWalk> expand_package(const ImportStep& step, const ModuleLocator& locate);

  // Replays the walks, depth first, until none is left (see process_module).
  void take_walks(std::vector<ModuleWalk>& walks, const ModuleLocator& locate, ModuleReadAhead* ahead,
                  std::vector<vorn::module_spec::ModuleLocation>& added);
  CollectionRules rules() const;
  // Whether the step's module, found at `location`, is a candidate that the trace bounds
  // out (see bound_candidates_by_trace).
  bool is_left_out_by_trace(const ImportStep& step, const vorn::module_spec::ModuleLocation& location) const;
  static std::vector<ImportStep> without_collected_modules(std::vector<ImportStep> steps,
                                                           const TextSet& collected_names);

  TextMap import_aliases_;
  StringMap<TextSet> alias_packages_;
  // The steps set apart per function body, by module name and file, then by offset.
  StringMap<std::unordered_map<size_t, std::vector<ImportStep>>> deferred_bodies_;
};

}  // namespace vorn::bundle
