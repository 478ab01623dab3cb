// Attributes read by a literal name on an object the counter cannot resolve: as a
// dead-code finder matches attribute names, such a read may be of that top-level name
// of any module (plugins found by listing a folder, tested with hasattr(module, "register")).

#include <string>
#include <string_view>
#include <vector>

#include "treeshake/references_counter/references_counter.h"
#include "treeshake/references_holder/references_holder.h"

namespace vorn::treeshake {

namespace {

constexpr std::string_view kBuiltinPrefix = "__builtin__.";

}  // namespace

bool ReferencesCounter::is_unresolved_object(const ast::NameList& object_names) const {
  bool any = false;
  for (std::string_view name : object_names) {
    if (name.starts_with(kBuiltinPrefix)) continue;
    // A name bound by an import, or a module, has a candidate outside this module.
    if (!name.starts_with(module_spec_) || name.size() <= module_spec_.size() || name[module_spec_.size()] != '.') {
      return false;
    }
    any = true;
  }
  return any;
}

void ReferencesCounter::count_attribute_of_every_module(std::string_view attribute) {
  if (!attributes_of_every_module_.emplace(attribute).second) return;
  auto names = top_level_names_by_name_.find(attribute);
  if (names == top_level_names_by_name_.end()) return;
  // Counts are never taken back: once is enough.
  RuleInUse rule(*this, KeptRule::kAttributeOfEveryModule);
  for (const std::string& name : names->second) increase(name);
}

void ReferencesCounter::add_attributes_of_every_module(TextSet attributes) {
  for (const std::string& attribute : attributes) count_attribute_of_every_module(attribute);
}

void ReferencesCounter::note_top_level_names(const ast::Stmt& stmt, const ast::NameList& names) {
  if (!is_judged_by_names(stmt) || stmt.is<ast::StmtImport>() || stmt.is<ast::StmtImportFrom>()) return;
  for (std::string_view name : names) {
    if (name.size() <= module_spec_.size() + 1 || !name.starts_with(module_spec_) || name[module_spec_.size()] != '.') {
      continue;
    }
    const std::string_view last = name.substr(module_spec_.size() + 1);
    if (last.find('.') != std::string_view::npos) continue;
    auto entry = top_level_names_by_name_.find(last);
    if (entry == top_level_names_by_name_.end()) entry = top_level_names_by_name_.emplace(std::string(last), std::vector<std::string>()).first;
    entry->second.emplace_back(name);
    if (attributes_of_every_module_.contains(last)) {
      RuleInUse rule(*this, KeptRule::kAttributeOfEveryModule);
      increase(name);
    }
  }
}

}  // namespace vorn::treeshake
