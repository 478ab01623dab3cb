#include "bundle/file_collector/file_collector.h"

#include <string_view>
#include <utility>

#include "bundle/file_collector/import_steps.h"
#include "common/ast/current_package.h"
#include "common/ast/parse_python_source.h"
#include "common/errors/fatal_error.h"
#include "common/files/file_operations.h"
#include "common/files/last_path_component.h"
#include "common/module_spec/is_in_std_lib.h"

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

}  // namespace

// A module being walked: the steps its walk takes, and how many are done.
struct FileCollector::ModuleWalk {
  std::vector<ImportStep> steps;
  size_t next_step = 0;
};

FileCollector::FileCollector(std::string package, TextMap import_aliases)
    : package(std::move(package)), import_aliases_(std::move(import_aliases)) {
  for (const auto& [alias, target] : import_aliases_) {
    alias_packages_[std::string(package_of(alias))].emplace(package_of(target));
  }
}

std::optional<FileCollector::ModuleWalk> FileCollector::start_module(const std::string& module_spec,
                                                                     const ModuleLocator& locate,
                                                                     std::vector<ModuleLocation>& added) {
  if (module_spec::is_in_std_lib(module_spec)) return std::nullopt;
  std::optional<ModuleLocation> location = locate(module_spec);
  if (!location) return std::nullopt;
  if (collected_files.contains(*location)) return std::nullopt;
  if (!is_python_source(location->path)) {
    collected_files.emplace(*location, std::nullopt);
    added.push_back(std::move(*location));
    return std::nullopt;
  }
  IoResult<std::string> text = files::read_text_file(location->path);
  if (!text) return std::nullopt;  // missing, unreadable or not UTF-8: skipped without a trace
  const std::string& source = *collected_files.emplace(*location, std::move(text).value()).first->second;
  added.push_back(*location);

  auto statements = ast::parse_python_source(source);
  if (!statements) fail_unexpected(statements.error().debug_rendering());
  std::string current_package = ast::get_current_package(location->name, location->path);
  const bool is_package = files::last_path_component(location->path.native()) == "__init__.py";
  return ModuleWalk{
      find_import_steps(std::move(statements).value(), current_package, is_package, import_aliases_, alias_packages_)};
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
  try {
    if (std::optional<ModuleWalk> walk = start_module(module_spec, locate, added)) walks.push_back(std::move(*walk));
    while (!walks.empty()) {
      ModuleWalk& walk = walks.back();
      if (walk.next_step == walk.steps.size()) {
        walks.pop_back();
        continue;
      }
      ImportStep& step = walk.steps[walk.next_step++];
      if (step.failure) fail_unexpected(*step.failure, step.failure_location);
      // May add to `walks`, which moves `walk` and `step`.
      if (std::optional<ModuleWalk> next = start_module(step.module_spec, locate, added)) {
        walks.push_back(std::move(*next));
      }
    }
  } catch (...) {
    // A fatal error abandons the call: the collector keeps what it held before, and
    // the entry of the module named in the call.
    for (size_t i = 1; i < added.size(); ++i) collected_files.erase(added[i]);
    throw;
  }
}

}  // namespace vorn::bundle
