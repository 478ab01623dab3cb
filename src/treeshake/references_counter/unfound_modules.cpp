// Imports of modules that cannot be found: their failure is what the importing code
// may test, so it is an effect of the import.

#include <string>
#include <utility>
#include <vector>

#include "treeshake/references_counter/references_counter.h"

namespace vorn::treeshake {

void ReferencesCounter::set_unfound_modules(TextSet modules) {
  std::vector<std::string> newly_with_effects;
  const std::vector<std::string> imports_nothing;
  for (const std::string& module : modules) import_effects_.record(module, true, imports_nothing, newly_with_effects);
  count_imports_of_modules_with_new_effects(newly_with_effects);
  unfound_modules_.insert(std::make_move_iterator(modules.begin()), std::make_move_iterator(modules.end()));
}

}  // namespace vorn::treeshake
