#pragma once

// The names of Python 3.14's `builtins` module.

#include <span>
#include <string_view>

namespace vorn::ast {

// Sorted by bytes, for a binary search by whole name.
std::span<const std::string_view> builtin_names();

bool is_builtin_name(std::string_view name);

}  // namespace vorn::ast
