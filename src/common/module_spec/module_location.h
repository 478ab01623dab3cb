#pragma once

// Where a module lives: the name the host reported for it and the file of its origin.
// The key of the collected files.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorn::module_spec {

struct ModuleLocation {
  std::string name;
  std::filesystem::path path;
};

// Paths are equal component by component: repeated separators, interior "." components
// and a trailing separator make no difference; ".." is a component like any other.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

struct ModuleLocationEqual {
  bool operator()(const ModuleLocation& a, const ModuleLocation& b) const {
    return a.name == b.name && same_path(a.path, b.path);
  }
};

struct ModuleLocationHash {
  size_t operator()(const ModuleLocation& location) const;
};

// The names and the paths of the modules, each in their order.
std::vector<std::string> names_of(const std::vector<ModuleLocation>& modules);
std::vector<std::filesystem::path> paths_of(const std::vector<ModuleLocation>& modules);

// Module location to source text (absent for a file that is not Python source).
using FileMap = std::unordered_map<ModuleLocation, std::optional<std::string>, ModuleLocationHash, ModuleLocationEqual>;

}  // namespace vorn::module_spec
