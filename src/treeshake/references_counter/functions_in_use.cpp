// The functions whose bodies count: what they import is reached by code that stays.

#include "treeshake/references_counter/references_counter.h"

namespace vorn::treeshake {

void ReferencesCounter::note_function_in_use(const ast::Stmt& function) {
  const size_t offset = function.range().start;
  std::string key = std::to_string(offset);
  key.append(1, '\0').append(module_spec_).append(1, '\0').append(source_path_.native());
  if (!functions_in_use_noted_.insert(std::move(key)).second) return;
  functions_in_use_.push_back(FunctionInUse{module_spec_, source_path_, offset});
}

}  // namespace vorn::treeshake
