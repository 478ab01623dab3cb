#include "common/module_spec/get_file_for_module_spec.h"

namespace vorn::module_spec {

// Stands in until the host callback is built: no module is located.
std::optional<ModuleLocation> get_file_for_module_spec(const std::string&) { return std::nullopt; }

}  // namespace vorn::module_spec
