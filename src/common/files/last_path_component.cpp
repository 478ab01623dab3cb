/*
 * Cuts the path back from its last slash until a usable component remains; the result points into
 * the caller's text.
 */
#include "common/files/last_path_component.h"

namespace vorn::files {

std::string_view last_path_component(std::string_view path) {
  while (!path.empty()) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return path;
    std::string_view component = path.substr(slash + 1);
    if (!component.empty() && component != ".") return component;
    path = path.substr(0, slash);
  }
  return path;
}

}  // namespace vorn::files
