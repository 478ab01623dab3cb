// The packages being shaken, as the collector's `package` text names them: one dotted
// name, or several separated by ",". Computed imports and strings are followed into
// these packages only.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vorn::bundle {

class ShakenPackages {
 public:
  // The names are views into `text`, which must outlive this object.
  explicit ShakenPackages(std::string_view text);

  bool empty() const { return names_.empty(); }

  // The length of "pkg." for the outermost shaken package that the dotted `name` lies
  // below (pkg.mod, pkg.sub.mod, "pkg." itself), or 0 when it lies below none.
  size_t prefix_length(std::string_view name) const;

 private:
  std::vector<std::string_view> names_;  // sorted, for a binary search
};

}  // namespace vorn::bundle
