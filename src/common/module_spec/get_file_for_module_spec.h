#pragma once

// Asks the host package where a module's file is. This is the one call from the system
// into Python code; it needs the interpreter lock, like every method that reaches it.

#include <optional>
#include <string>

#include "common/module_spec/module_location.h"

namespace vorn::module_spec {

std::optional<ModuleLocation> get_file_for_module_spec(const std::string& module_spec);

}  // namespace vorn::module_spec
