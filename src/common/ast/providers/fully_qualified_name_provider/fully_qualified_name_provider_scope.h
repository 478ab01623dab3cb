#pragma once

#include <optional>
#include <string>

#include "common/collections/seeded_hash.h"

namespace vorn::ast {

// What entering a function or class definition saved, to be put back when the
// definition is left. All fields are absent for any other statement.
struct FullyQualifiedNameProviderScope {
  std::optional<std::string> previous_scope_name;
  std::optional<TextMap> saved_bindings;
  std::optional<TextSet> saved_star_imports;
};

}  // namespace vorn::ast
