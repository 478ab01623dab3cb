/*
 * Reads compiled extension modules as plain bytes, since they have no source to parse. A caller
 * first tests the file name, then looks for a Python file to walk in its place, and scans the
 * binary only when there is none. The scan is one forward pass that cuts the bytes into runs of
 * name characters and sorts each new run by whether it holds a dot.
 */
#include "bundle/file_collector/extension_modules.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>

#include "bundle/file_collector/computed_module_name.h"
#include "bundle/file_collector/shaken_packages.h"
#include "common/files/last_path_component.h"
#include "treeshake/references_counter/module_interface.h"

namespace vorn::bundle {

namespace {

// Compared as ASCII ranges, so the result doesn't depend on the locale and a non-ASCII byte ends a
// run.
bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Longer runs are data, not names.
constexpr size_t kLongestName = 256;

}  // namespace

bool is_extension_module_file(const std::filesystem::path& path) {
  std::string_view name = files::last_path_component(path.native());
  return name.ends_with(".so") || name.ends_with(".pyd");
}

std::optional<std::filesystem::path> find_python_twin(const std::filesystem::path& extension) {
  std::string_view name = files::last_path_component(extension.native());
  const size_t dot = name.find('.');
  // Cut at the first dot, "md.cpython-313-darwin.so" gives "md.py"; a name starting with a dot has
  // no stem to use.
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  std::filesystem::path twin = extension.parent_path() / (std::string(name.substr(0, dot)) + ".py");
  // With an error code, a failed file check counts as no twin instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(twin, error)) return std::nullopt;
  return twin;
}

ExtensionModuleNames read_extension_module_names(const std::filesystem::path& extension, std::string_view package) {
  ExtensionModuleNames names;
  std::ifstream file(extension, std::ios::binary);
  if (!file) return names;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Cython's modules define __pyx_ symbols, mypyc's CPy ones.
  names.opaque = bytes.find("__pyx_") != std::string::npos || bytes.find("CPyStatics") != std::string::npos;
  // One package or several ("a,b"), as the collector's `package` names them.
  const ShakenPackages packages(package);
  std::string name_with_dot;
  // Holds views into `bytes`, which must stay unchanged while the scan runs.
  std::unordered_set<std::string_view> seen;
  size_t position = 0;
  while (position < bytes.size()) {
    if (!is_name_byte(bytes[position])) {
      ++position;
      continue;
    }
    const size_t start = position;
    while (position < bytes.size() && is_name_byte(bytes[position])) ++position;
    std::string_view run(bytes.data() + start, position - start);
    // `position` is already past the run, so skipping it can't stall the loop.
    if (run.size() > kLongestName || !seen.insert(run).second) continue;
    if (run.find('.') == std::string_view::npos) {
      if (treeshake::is_identifier_text(run)) names.identifiers.emplace_back(run);
      // A bare "pkg" is looked up as "pkg.", the way names below it begin.
      names.names_package = names.names_package || packages.prefix_length(name_with_dot.assign(run).append(1, '.')) != 0;
    } else if (packages.prefix_length(run) != 0 && is_dotted_name(run)) {
      names.names_package = true;
      names.modules.emplace_back(run);
      // Its last part may be a name imported from the module before it.
      names.identifiers.emplace_back(run.substr(run.rfind('.') + 1));
    }
  }
  return names;
}

}  // namespace vorn::bundle
