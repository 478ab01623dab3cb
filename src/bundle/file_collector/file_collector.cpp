#include "bundle/file_collector/file_collector.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "bundle/file_collector/extension_modules.h"
#include "bundle/file_collector/import_steps.h"
#include "bundle/file_collector/module_read_ahead.h"
#include "bundle/file_collector/shaken_packages.h"
#include "bundle/file_collector/submodule_specs.h"
#include "common/ast/parse_python_source.h"
#include "common/ast/parser/parse_failure.h"
#include "common/errors/fatal_error.h"
#include "common/files/last_path_component.h"
#include "common/module_spec/is_in_std_lib.h"
#include "common/source_encoding/python_source_file.h"

namespace vorn::bundle {

using vorn::module_spec::ModuleLocation;

namespace {

// The text before the last ".", or the empty text when there is none.
std::string_view package_of(std::string_view module_spec) {
  size_t dot = module_spec.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : module_spec.substr(0, dot);
}

// Whether the file name's extension (the text after its last ".") is exactly "py". A
// name whose only "." is its first character has no extension.
bool is_python_source(const std::filesystem::path& path) {
  std::string_view name = files::last_path_component(path.native());
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "py";
}

// The key of a module's bodies set apart.
std::string deferred_key(std::string_view module, const std::filesystem::path& path) {
  std::string key(module);
  key.append(1, '\0').append(path.native());
  return key;
}

}  // namespace

// A module being walked: the steps its walk takes, and how many are done.
struct FileCollector::ModuleWalk {
  std::vector<ImportStep> steps;
  // Where the module of each of the first steps is, located as the walk began (see
  // locate_ahead); the steps after them are located when the walk reaches them.
  std::vector<std::optional<ModuleLocation>> locations;
  size_t next_step = 0;
  // Whether the last step taken found its module.
  bool last_found = false;
};

FileCollector::FileCollector(std::string package, TextMap import_aliases)
    : package(std::move(package)), import_aliases_(std::move(import_aliases)) {
  for (const auto& [alias, target] : import_aliases_) {
    alias_packages_[std::string(package_of(alias))].emplace(package_of(target));
  }
}

std::optional<ModuleLocation> FileCollector::locate_step(const ImportStep& step, const ModuleLocator& locate) {
  if (module_spec::is_in_std_lib(step.module_spec)) return std::nullopt;
  return locate(step.module_spec);
}

std::optional<FileCollector::ModuleWalk> FileCollector::start_module(const ImportStep& step,
                                                                     std::optional<ModuleLocation> location,
                                                                     const ModuleLocator& locate,
                                                                     ModuleReadAhead* read_ahead,
                                                                     std::vector<ModuleLocation>& added) {
  if (!location) return std::nullopt;
  // Marked whether or not the module is collected already: an import may have reached
  // it by its exact name first.
  if (step.whole_reason == WholeReason::ComputedImport) computed_import_files.insert(*location);
  if (step.whole_reason == WholeReason::StringName) string_module_files.insert(*location);
  if (collected_files.contains(*location)) return std::nullopt;
  if (is_left_out_by_trace(step, *location)) {
    candidates_not_traced.insert(*location);
    return std::nullopt;
  }
  if (bound_candidates_by_trace) candidates_not_traced.erase(*location);
  if (!is_python_source(location->path)) {
    collected_files.emplace(*location, std::nullopt);
    collection_order.push_back(location->name);
    added.push_back(*location);
    if (!is_extension_module_file(location->path)) return std::nullopt;
    std::optional<std::filesystem::path> twin = find_python_twin(location->path);
    if (!twin) return walk_of_extension_module(*location);
    // The twin is walked as the module: what it imports, the extension imports.
    location = ModuleLocation{location->name, std::move(*twin)};
    extension_twin_files.insert(*location);
    if (collected_files.contains(*location)) return std::nullopt;
    read_ahead = nullptr;
  }
  const CollectionRules rules = this->rules();
  std::optional<WalkedSource> walked = read_ahead ? read_ahead->take(*location) : std::nullopt;
  ImportSteps found;
  if (walked) {
    // A copy made here: memory the worker allocated is better reused by the worker, and
    // the texts are let go before the counting that this thread then does.
    collected_files.emplace(*location, std::string(walked->text));
    collection_order.push_back(location->name);
    added.push_back(*location);
    found = std::move(walked->found);
  } else {
    try {
      // Missing or unreadable: skipped. Bytes that cannot be decoded stop the walk, as a
      // syntax error does.
      IoResult<source_encoding::DecodedSource> decoded = source_encoding::read_python_source(location->path);
      if (!decoded) return std::nullopt;
      // Before its tree is built: one that would not fit in memory stops the walk.
      if (decoded.value().text.size() > max_module_bytes) {
        FatalErrorFacts facts{.kind = "module_too_large", .path = location->path.native()};
        facts.size = decoded.value().text.size();
        fail(std::string(kModuleTooLarge) + ": " + std::to_string(decoded.value().text.size()) + " bytes, more than " +
                 std::to_string(max_module_bytes) + ": " + location->path.native(),
             std::move(facts));
      }
      const std::string& source =
          *collected_files.emplace(*location, std::move(decoded).value().text).first->second;
      collection_order.push_back(location->name);
      added.push_back(*location);

      auto statements = ast::parse_python_source(source);
      if (!statements) ast::fail_parse(statements.error(), source, location->path);
      found = import_steps_of(*location, source, std::move(statements).value(), rules, import_aliases_,
                              alias_packages_);
    } catch (const FatalError&) {
      // Located ahead, the module is not the one the host found last.
      if (read_ahead) locate(step.module_spec);
      throw;
    }
  }
  for (UnresolvedImport& unresolved : found.unresolved) {
    unresolved_imports.push_back(
        UnresolvedImportAt{location->path, unresolved.line, std::move(unresolved.expression)});
  }
  if (!found.deferred.empty()) {
    auto& bodies = deferred_bodies_[deferred_key(location->name, location->path)];
    for (DeferredBody& body : found.deferred) bodies[body.offset] = std::move(body.steps);
  }
  ModuleWalk walk;
  walk.steps = std::move(found.steps);
  return walk;
}

bool FileCollector::is_left_out_by_trace(const ImportStep& step, const ModuleLocation& location) const {
  if (!bound_candidates_by_trace || !step.candidate || !is_python_source(location.path)) return false;
  if (traced_modules.contains(step.module_spec) || traced_modules.contains(location.name)) return false;
  // The trace records only the modules of the packages shaken: of others it tells nothing.
  return ShakenPackages(package).prefix_length(location.name + ".") != 0;
}

CollectionRules FileCollector::rules() const {
  return CollectionRules{package, collect_string_modules, max_module_bytes, skip_unrun_branches, defer_function_bodies,
                         treeshake::run_target(target_python, target_platform)};
}

FileCollector::ModuleWalk FileCollector::walk_of_extension_module(const ModuleLocation& location) {
  ExtensionModuleNames names = read_extension_module_names(location.path, package);
  ModuleWalk walk;
  if (names.opaque) {
    opaque_extension_files.insert(location);
    return walk;
  }
  const ShakenPackages packages(package);
  for (const std::string& module : names.modules) {
    // "pkg.util.helper" may be a module, or a name of the longest prefix that is one.
    walk.steps.push_back(ImportStep{module, std::nullopt, {}, WholeReason::None, false});
    std::string shorter = module;
    const size_t prefix_length = packages.prefix_length(module);
    for (size_t dot = shorter.rfind('.'); dot != std::string::npos && dot >= prefix_length; dot = shorter.rfind('.')) {
      shorter.resize(dot);
      ImportStep prefix{shorter, std::nullopt, {}, WholeReason::None, false};
      prefix.only_when_unfound = true;
      walk.steps.push_back(std::move(prefix));
    }
  }
  for (const ImportStep& step : walk.steps) extension_modules_named.insert(step.module_spec);
  // An extension of another package that never names this one imports nothing of it.
  const bool in_package = packages.prefix_length(std::string(location.name) + ".") != 0;
  if (in_package || names.names_package) {
    extension_strings.insert(std::make_move_iterator(names.identifiers.begin()),
                             std::make_move_iterator(names.identifiers.end()));
  }
  return walk;
}

void FileCollector::locate_ahead(ModuleWalk& walk, const ModuleLocator& locate, ModuleReadAhead& read_ahead) const {
  std::vector<ModuleLocation> to_read;
  const size_t located = steps_located_ahead(walk.steps);
  for (size_t index = 0; index < located; ++index) {
    std::optional<ModuleLocation> location = locate_step(walk.steps[index], locate);
    if (location && is_python_source(location->path) && !collected_files.contains(*location) &&
        !is_left_out_by_trace(walk.steps[index], *location)) {
      to_read.push_back(*location);
    }
    walk.locations.push_back(std::move(location));
  }
  read_ahead.offer(to_read);
}

std::optional<FileCollector::ModuleWalk> FileCollector::expand_package(const ImportStep& step,
                                                                       const ModuleLocator& locate) {
  std::optional<ModuleLocation> location = locate_step(step, locate);
  if (!location) return std::nullopt;
  std::string_view file_name = files::last_path_component(location->path.native());
  if (!file_name.starts_with("__init__.")) return std::nullopt;
  ModuleWalk walk;
  // The package itself is imported before any module below it, but only these are
  // loaded by the computed name. Each is a candidate as the step is.
  walk.steps.push_back(ImportStep{location->name, std::nullopt, {}, WholeReason::None, false});
  for (std::string& spec : find_submodule_specs(location->name, location->path.parent_path())) {
    walk.steps.push_back(ImportStep{std::move(spec), std::nullopt, {}, step.whole_reason, false});
  }
  for (ImportStep& expanded : walk.steps) expanded.candidate = step.candidate;
  return walk;
}

// Each module's walk is taken in full as soon as the module is parsed (see
// find_import_steps) and its steps replayed here, depth first: a step that starts a
// module suspends the current walk until that module's walk is done. This is the order
// of a walk that recursed into every import, and the map is the one such a walk would
// see at every step: every entry added so far in the call.
void FileCollector::process_module(const std::string& module_spec, const ModuleLocator& locate) {
  // The entries added during this call, in order; the first is that of the module
  // named in the call.
  std::vector<ModuleLocation> added;
  std::vector<ModuleWalk> walks;
  const ModuleLocationSet computed_before = computed_import_files;
  const ModuleLocationSet strings_before = string_module_files;
  const TextSet unfound_before = unfound_modules;
  const ModuleLocationSet twins_before = extension_twin_files;
  const ModuleLocationSet not_traced_before = candidates_not_traced;
  const size_t unresolved_before = unresolved_imports.size();
  const size_t order_before = collection_order.size();
  std::optional<ModuleReadAhead> reading_ahead;
  if (read_ahead) reading_ahead.emplace(rules(), import_aliases_, alias_packages_);
  ModuleReadAhead* const ahead = reading_ahead ? &*reading_ahead : nullptr;
  try {
    const ImportStep entry{module_spec, std::nullopt, {}, WholeReason::None, false};
    std::optional<ModuleWalk> walk = start_module(entry, locate_step(entry, locate), locate, nullptr, added);
    if (walk) {
      if (ahead) locate_ahead(*walk, locate, *ahead);
      walks.push_back(std::move(*walk));
    }
    take_walks(walks, locate, ahead, added);
  } catch (...) {
    // A fatal error abandons the call: the collector keeps what it held before, and
    // the entry of the module named in the call.
    for (size_t i = 1; i < added.size(); ++i) collected_files.erase(added[i]);
    computed_import_files = computed_before;
    string_module_files = strings_before;
    unfound_modules = unfound_before;
    extension_twin_files = twins_before;
    candidates_not_traced = not_traced_before;
    unresolved_imports.resize(unresolved_before);
    collection_order.resize(order_before + std::min<size_t>(added.size(), 1));
    throw;
  }
}

void FileCollector::take_walks(std::vector<ModuleWalk>& walks, const ModuleLocator& locate, ModuleReadAhead* ahead,
                               std::vector<ModuleLocation>& added) {
  // A walk begins: the files of its imports are read ahead.
  auto begin_walk = [&](std::optional<ModuleWalk> walk) {
    if (!walk) return;
    if (ahead) locate_ahead(*walk, locate, *ahead);
    walks.push_back(std::move(*walk));
  };
  while (!walks.empty()) {
    ModuleWalk& walk = walks.back();
    if (walk.next_step == walk.steps.size()) {
      walks.pop_back();
      continue;
    }
    const size_t index = walk.next_step++;
    // Starting a module adds to `walks` (which moves `walk`) only once it is done with
    // the step.
    const ImportStep& step = walk.steps[index];
    if (step.failure) {
      fail_unexpected(debug_rendering(*step.failure),
                      {.kind = "import_error", .message = step.failure->class_name + ": " + step.failure->message},
                      step.failure_location);
    }
    if (step.only_when_unfound && walk.last_found) continue;
    if (step.every_submodule) {
      walk.last_found = true;
      begin_walk(expand_package(step, locate));
    } else {
      const bool located = index < walk.locations.size();
      std::optional<ModuleLocation> location = located ? std::move(walk.locations[index]) : locate_step(step, locate);
      if (!location && step.names_a_module) unfound_modules.insert(step.module_spec);
      walk.last_found = location.has_value();
      begin_walk(start_module(step, std::move(location), locate, located ? ahead : nullptr, added));
    }
  }
}

// A step of a plain import of a module collected under that name would find it
// collected: it is left out, and the host not asked again, unless the step after it is
// taken only when it finds nothing.
std::vector<ImportStep> FileCollector::without_collected_modules(std::vector<ImportStep> steps,
                                                                 const TextSet& collected_names) {
  std::vector<ImportStep> kept;
  for (size_t index = 0; index < steps.size(); ++index) {
    const ImportStep& step = steps[index];
    const bool next_depends = index + 1 < steps.size() && steps[index + 1].only_when_unfound;
    if (!step.failure && step.whole_reason == WholeReason::None && !step.every_submodule && !step.only_when_unfound &&
        !next_depends && collected_names.contains(step.module_spec)) {
      continue;
    }
    kept.push_back(std::move(steps[index]));
  }
  return kept;
}

void FileCollector::follow_functions_in_use(const std::vector<FunctionInUse>& functions, const ModuleLocator& locate) {
  std::vector<ModuleWalk> walks;
  TextSet collected_names;
  for (const auto& [location, text] : collected_files) collected_names.insert(location.name);
  for (const FunctionInUse& function : functions) {
    auto bodies = deferred_bodies_.find(deferred_key(function.module, function.path));
    if (bodies == deferred_bodies_.end()) continue;
    auto body = bodies->second.find(function.offset);
    if (body == bodies->second.end()) continue;
    ModuleWalk walk;
    walk.steps = without_collected_modules(std::move(body->second), collected_names);
    bodies->second.erase(body);
    if (!walk.steps.empty()) walks.push_back(std::move(walk));
  }
  // Taken in the order given: the walks are replayed from the back.
  std::reverse(walks.begin(), walks.end());
  std::optional<ModuleReadAhead> reading_ahead;
  if (read_ahead) reading_ahead.emplace(rules(), import_aliases_, alias_packages_);
  for (ModuleWalk& walk : walks) {
    if (reading_ahead) locate_ahead(walk, locate, *reading_ahead);
  }
  std::vector<ModuleLocation> added;
  take_walks(walks, locate, reading_ahead ? &*reading_ahead : nullptr, added);
}

}  // namespace vorn::bundle
