#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vorn::ast {

// What entering a function or class definition saved, to be put back when the
// definition is left. All fields are absent for any other statement.
struct FullyQualifiedNameProviderScope {
  std::optional<std::string> previous_scope_name;
  // How many changes to the bindings and star imports the provider had recorded on
  // entry: leaving the definition undoes, newest first, every change recorded since,
  // which puts back the bindings and star imports exactly as they were on entry.
  std::optional<size_t> import_changes_mark;
};

}  // namespace vorn::ast
