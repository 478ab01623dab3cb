#pragma once

// The system's one call into the host: where is the file of a module?

#include <optional>
#include <string>

#include "common/module_spec/module_location.h"

namespace vorn::module_spec {

// Asks the host's vorn.common.module_spec.find_module_path(module_spec) for the
// module's location: the name the host reports and the file of its origin. Nothing
// when the host finds no module or the module has no origin file. Any Python
// exception on the way is taken out of the interpreter and reported by one not-found
// line on standard output; the caller then sees nothing, as for a missing module.
// Needs the interpreter lock; throws a fatal error only when standard output cannot
// be written.
std::optional<ModuleLocation> get_file_for_module_spec(const std::string& module_spec);

// The same call, for callers that must not take a failed lookup for a missing module:
// a Python exception on the way stops the operation with a fatal error that names the
// module spec and holds the exception's debug rendering; nothing is printed.
std::optional<ModuleLocation> get_file_for_module_spec_or_stop(const std::string& module_spec);

}  // namespace vorn::module_spec
