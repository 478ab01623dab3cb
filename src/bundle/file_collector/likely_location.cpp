#include "bundle/file_collector/likely_location.h"

#include <sys/stat.h>

#include <algorithm>

namespace vorn::bundle {

using vorn::module_spec::ModuleLocation;

namespace {

// The module's name as a relative path of folders: "a.b.c" gives "a/b/c".
std::string name_as_folders(std::string_view module_spec) {
  std::string folders(module_spec);
  std::replace(folders.begin(), folders.end(), '.', '/');
  return folders;
}

// Components joined by single dots, none empty, with no path separator or NUL in them.
bool is_dotted_name(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos) {
    return false;
  }
  return text.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::optional<std::string_view> root_folder_of(const ModuleLocation& location) {
  const std::string_view path = location.path.native();
  const std::string folders = name_as_folders(location.name);
  for (const std::string& tail : {folders + ".py", folders + "/__init__.py"}) {
    if (path.size() > tail.size() && path.ends_with(tail) && path[path.size() - tail.size() - 1] == '/') {
      return path.substr(0, path.size() - tail.size());
    }
  }
  return std::nullopt;
}

std::optional<ModuleLocation> likely_location(std::string_view root_folder, const std::string& module_spec) {
  // Only a name made of components, each turned into a folder or file name: a spec
  // taken from a string may hold anything, and a guess never leaves the root folder.
  if (!is_dotted_name(module_spec)) return std::nullopt;
  const std::string base = std::string(root_folder) + name_as_folders(module_spec);
  // A package comes before a module of the same name, as for the import system.
  for (std::string path : {base + "/__init__.py", base + ".py"}) {
    if (is_regular_file(path)) return ModuleLocation{module_spec, std::filesystem::path(std::move(path))};
  }
  return std::nullopt;
}

}  // namespace vorn::bundle
