/*
 * Collects, while modules are walked, the reference that first kept each name, and turns the
 * records into reasons that can be reported. begin_module selects a module and its text, note
 * appends a compact record made of table indexes, and the reading methods resolve those indexes
 * through reason_of. A line can be found only between begin_module and end_module, because line_of
 * searches the text set there. Modules and scopes are stored once and their indexes don't change,
 * so notes stay small and remain valid as the tables grow.
 */
#include "treeshake/references_counter/kept_reasons.h"

#include <algorithm>

namespace vorn::treeshake {

// The switch names each enumerator and has no default, so a compiler that warns about unhandled
// enumerators will point at a rule added without a name. The "?" is reached only by a value
// outside the enum.
std::string_view kept_rule_name(KeptRule rule) {
  switch (rule) {
    case KeptRule::kNameRead: return "name read";
    case KeptRule::kAttributeChain: return "attribute chain";
    case KeptRule::kCall: return "call";
    case KeptRule::kModuleLevelCall: return "module-level call";
    case KeptRule::kStatement: return "inside kept code";
    case KeptRule::kImport: return "import";
    case KeptRule::kModuleKeptWhole: return "module kept whole";
    case KeptRule::kUnsafeDecorator: return "unsafe decorator";
    case KeptRule::kModuleHook: return "module __getattr__ or __dir__";
    case KeptRule::kRegisteringBase: return "registering base";
    case KeptRule::kSameStatement: return "other name of a kept statement";
    case KeptRule::kStoreIntoObject: return "store into an object";
    case KeptRule::kPackageCallResult: return "package call result";
    case KeptRule::kFutureImport: return "future import";
    case KeptRule::kListedInAll: return "listed in __all__";
    case KeptRule::kReexport: return "re-export";
    case KeptRule::kReexportedAttribute: return "attribute of a re-export";
    case KeptRule::kStarImport: return "star import";
    case KeptRule::kImportWithEffects: return "import with effects";
    case KeptRule::kStringName: return "string naming a definition";
    case KeptRule::kDottedString: return "dotted string";
    case KeptRule::kSourceText: return "name in run source text";
    case KeptRule::kGetattrLiteral: return "getattr literal";
    case KeptRule::kNamespaceRead: return "namespace read";
    case KeptRule::kModuleLookup: return "sys.modules lookup";
    case KeptRule::kDynamicImport: return "dynamic import";
    case KeptRule::kDynamicImportAttribute: return "attribute of a dynamic import";
    case KeptRule::kAttributeGetter: return "attrgetter";
    case KeptRule::kModuleUsedAsValue: return "module used as a value";
    case KeptRule::kAttributeOfEveryModule: return "attribute of every module";
    case KeptRule::kImportAlias: return "import alias";
  }
  return "?";
}

void KeptReasons::begin_module(std::string_view module_spec, const std::filesystem::path& path,
                               std::string_view text) {
  // The key is the spec, a NUL and the path, so one spec found at two paths gets two entries. A
  // module visited again finds its old entry, and earlier notes that hold its index still fit.
  std::string key(module_spec);
  key.append(1, '\0').append(path.native());
  auto [entry, inserted] = module_indexes_.emplace(std::move(key), static_cast<uint32_t>(modules_.size()));
  if (inserted) modules_.push_back(Module{std::string(module_spec), path, {}, SIZE_MAX});
  current_module_ = entry->second;
  text_ = text;
}

void KeptReasons::end_module() {
  current_module_ = kNoModule;
  text_ = {};
}

void KeptReasons::note(std::string_view name, std::optional<size_t> offset, std::string_view scope, KeptRule rule) {
  // The scope is kept even when no place is known; module and line then stay at kNoModule and 0.
  Note note{name, kNoModule, intern_scope(scope), 0, rule};
  if (current_module_ != kNoModule && offset) {
    note.module = current_module_;
    note.line = line_of(*offset);
  }
  notes_.push_back(note);
}

uint32_t KeptReasons::line_of(size_t offset) {
  Module& module = modules_[current_module_];
  std::vector<uint32_t>& starts = module.line_starts;
  if (module.text_size != text_.size()) {
    // Lines end as Python's do: "\n", "\r\n" or a lone "\r".
    starts.assign(1, 0);
    const bool has_carriage_returns = text_.find('\r') != std::string_view::npos;
    for (size_t index = 0; index < text_.size(); ++index) {
      if (!has_carriage_returns) {
        // Without a "\r" the search jumps from one "\n" to the next, and the loop's own increment
        // steps past the one just found.
        index = text_.find('\n', index);
        if (index == std::string_view::npos) break;
        starts.push_back(static_cast<uint32_t>(index + 1));
        continue;
      }
      const char character = text_[index];
      // A "\r" directly before "\n" is passed over so that the pair ends one line, not two:
      // "a\r\nb\rc" gives the starts 0, 3 and 5.
      if (character == '\n' || (character == '\r' && (index + 1 == text_.size() || text_[index + 1] != '\n'))) {
        starts.push_back(static_cast<uint32_t>(index + 1));
      }
    }
    module.text_size = text_.size();
  }
  auto after = std::upper_bound(starts.begin(), starts.end(), static_cast<uint32_t>(offset));
  return static_cast<uint32_t>(after - starts.begin());
}

uint32_t KeptReasons::intern_scope(std::string_view scope) {
  if (scope.empty()) return 0;
  // last_scope_ begins at 0, the empty scope, which can't equal the non-empty text compared here.
  if (scopes_[last_scope_] == scope) return last_scope_;
  auto found = scope_indexes_.find(scope);
  if (found == scope_indexes_.end()) {
    found = scope_indexes_.emplace(std::string(scope), static_cast<uint32_t>(scopes_.size())).first;
    scopes_.emplace_back(scope);
  }
  last_scope_ = found->second;
  return last_scope_;
}

// The result borrows from modules_ and scopes_, so adding a module or scope later may leave its
// views and path pointer dangling.
KeptReasons::Reason KeptReasons::reason_of(const Note& note) const {
  Reason reason;
  reason.name = note.name;
  if (note.module != kNoModule) {
    reason.module = modules_[note.module].spec;
    reason.path = &modules_[note.module].path;
  }
  reason.line = note.line;
  reason.rule = note.rule;
  reason.scope = scopes_[note.scope];
  return reason;
}

std::optional<KeptReasons::Reason> KeptReasons::reason_for(std::string_view name) const {
  // Only notes added since the last call are indexed. emplace leaves an existing key alone, so the
  // earliest note wins if a name was noted twice. This writes to mutable members although the
  // method is const.
  for (; indexed_ < notes_.size(); ++indexed_) index_.emplace(notes_[indexed_].name, indexed_);
  auto found = index_.find(name);
  if (found == index_.end()) return std::nullopt;
  return reason_of(notes_[found->second]);
}

std::vector<KeptReasons::Reason> KeptReasons::all() const {
  std::vector<Reason> reasons;
  reasons.reserve(notes_.size());
  for (const Note& note : notes_) reasons.push_back(reason_of(note));
  return reasons;
}

// rebind pairs these names with the notes by position, so a note added between the two calls would
// be dropped.
std::vector<std::string> KeptReasons::names() const {
  std::vector<std::string> names;
  names.reserve(notes_.size());
  for (const Note& note : notes_) names.emplace_back(note.name);
  return names;
}

}  // namespace vorn::treeshake
