/*
 * Derives the package afresh on each call from the two stored fields, caching nothing.
 */
#include "common/ast/providers/imports_provider/imports_tracking_provider.h"

#include "common/ast/current_package.h"

namespace vorn::ast {

std::string ImportsTrackingProvider::get_parent_package() const {
  return get_current_package(module_spec, source_path);
}

}  // namespace vorn::ast
