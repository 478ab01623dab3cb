/*
 * Compares, hashes and splits up module locations so that they can serve as map keys. Equality and
 * hash both go through one split of the path into components, so two spellings of a path that
 * compare equal also hash equal.
 */
#include "common/module_spec/module_location.h"

#include <string_view>
#include <vector>

#include "common/collections/seeded_hash.h"

namespace vorn::module_spec {

namespace {

// The components that decide path equality. A leading "/" is kept as a component of
// its own; empty components (repeated or trailing separators) and "." components
// after the first are dropped.
std::vector<std::string_view> components(const std::string& text) {
  // The views point into `text`, which must outlive them.
  std::vector<std::string_view> parts;
  std::string_view rest(text);
  if (!rest.empty() && rest.front() == '/') {
    parts.push_back("/");
  }
  size_t start = 0;
  // The bound includes the end, where the last part may be empty: "a/" gives "a" and then "",
  // which is dropped.
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string_view::npos) slash = rest.size();
    std::string_view part = rest.substr(start, slash - start);
    bool first = parts.empty();
    // A "." survives only as the very first component: "./a/./b/" gives ".", "a", "b", while
    // "/./a" gives "/", "a".
    if (!part.empty() && !(part == "." && !first)) parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a.native()) == components(b.native());
}

size_t ModuleLocationHash::operator()(const ModuleLocation& location) const {
  uint64_t h = seeded_hash_bytes(location.name);
  for (std::string_view part : components(location.path.native())) {
    // The multiplication makes the order of components count.
    h = h * 0x100000001b3ULL ^ seeded_hash_bytes(part);
  }
  return static_cast<size_t>(h);
}

std::vector<std::string> names_of(const std::vector<ModuleLocation>& modules) {
  std::vector<std::string> names;
  names.reserve(modules.size());
  for (const ModuleLocation& module : modules) names.push_back(module.name);
  return names;
}

std::vector<std::filesystem::path> paths_of(const std::vector<ModuleLocation>& modules) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(modules.size());
  for (const ModuleLocation& module : modules) paths.push_back(module.path);
  return paths;
}

}  // namespace vorn::module_spec
