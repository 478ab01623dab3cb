/*
 * Lists a package's folder depth first and turns folder and file names into dotted specs, all
 * appended to one vector shared by the recursive calls. A folder's own spec comes before those
 * found inside it, and no file is opened.
 */
#include "bundle/file_collector/submodule_specs.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "treeshake/references_counter/module_interface.h"

namespace vorn::bundle {

namespace {

// Deep enough for any package; a loop of folder links ends here.
constexpr int kMaxDepth = 64;

bool is_module_file_suffix(std::string_view suffix) {
  // The suffix starts after the first dot of the file name, so an extension module may give
  // "cpython-312-x86_64-linux-gnu.so", of which the end is tested. Source must match whole:
  // "a.test.py" gives "test.py" and is refused.
  return suffix == "py" || suffix == "pyc" || suffix.ends_with("so") || suffix.ends_with("pyd");
}

void add_submodule_specs(const std::string& package, const std::filesystem::path& folder, int depth,
                         std::vector<std::string>& specs) {
  if (depth > kMaxDepth) return;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  std::vector<std::pair<std::string, bool>> found;  // name, is a folder
  for (const std::filesystem::directory_entry& entry : entries) {
    std::error_code status_error;
    const bool is_folder = entry.is_directory(status_error);
    if (status_error) continue;
    found.emplace_back(entry.path().filename().string(), is_folder);
  }
  // Sorting makes the result independent of the order in which the file system lists entries, and
  // brings files with the same stem together for the check against the last spec below.
  std::sort(found.begin(), found.end());
  for (const auto& [name, is_folder] : found) {
    if (is_folder) {
      if (name == "__pycache__" || !treeshake::is_identifier_text(name)) continue;
      std::string spec = package + "." + name;
      specs.push_back(spec);
      add_submodule_specs(spec, folder / name, depth + 1, specs);
      continue;
    }
    size_t dot = name.find('.');
    if (dot == std::string::npos) continue;
    std::string_view stem = std::string_view(name).substr(0, dot);
    // A stem that is no identifier (`unicode17-0-0`) still names a module that
    // import_module loads.
    if (stem.empty() || stem == "__init__") continue;
    if (!is_module_file_suffix(std::string_view(name).substr(dot + 1))) continue;
    std::string spec = package + "." + std::string(stem);
    // After "mod.py" has added "pkg.mod", "mod.pyc" finds that spec last and adds nothing.
    if (specs.empty() || specs.back() != spec) specs.push_back(std::move(spec));
  }
}

}  // namespace

std::vector<std::string> find_submodule_specs(const std::string& package, const std::filesystem::path& folder) {
  std::vector<std::string> specs;
  add_submodule_specs(package, folder, 0, specs);
  return specs;
}

}  // namespace vorn::bundle
