#include "bundle/file_collector/shaken_packages.h"

#include <algorithm>

namespace vorn::bundle {

ShakenPackages::ShakenPackages(std::string_view text) {
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    if (!name.empty()) names_.push_back(name);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(names_.begin(), names_.end());
}

size_t ShakenPackages::prefix_length(std::string_view name) const {
  // Most strings hold no dot and cost one search for it; a dotted one, one binary search
  // per dot, outermost package first.
  for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    if (std::binary_search(names_.begin(), names_.end(), name.substr(0, dot))) return dot + 1;
  }
  return 0;
}

}  // namespace vorn::bundle
