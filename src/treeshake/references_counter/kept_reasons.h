#pragma once

// Why a name has a reference: for each name whose count went from 0 to more, the
// reference that did it (the module, the line, the enclosing definition, the rule),
// noted once, when it happened. The counting runs modules and statements in a fixed
// order, so the first reference is the same from run to run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/collections/seeded_hash.h"

namespace vorn::treeshake {

// What made a reference count. The names are short and fixed: reports show them.
enum class KeptRule : uint8_t {
  kNameRead,
  kAttributeChain,
  kCall,
  kModuleLevelCall,
  kStatement,
  kImport,
  kModuleKeptWhole,
  kUnsafeDecorator,
  kModuleHook,
  kRegisteringBase,
  kSameStatement,
  kStoreIntoObject,
  kPackageCallResult,
  kFutureImport,
  kListedInAll,
  kReexport,
  kReexportedAttribute,
  kStarImport,
  kImportWithEffects,
  kStringName,
  kDottedString,
  kSourceText,
  kGetattrLiteral,
  kNamespaceRead,
  kModuleLookup,
  kDynamicImport,
  kDynamicImportAttribute,
  kAttributeGetter,
  kModuleUsedAsValue,
  kAttributeOfEveryModule,
  kImportAlias,
};

std::string_view kept_rule_name(KeptRule rule);

class KeptReasons {
 public:
  // One name's first reference, as reports show it.
  struct Reason {
    std::string_view name;
    // Empty, with an empty path and line 0, when the reference came from no module's
    // code (attributes named from outside a visit).
    std::string_view module;
    const std::filesystem::path* path = nullptr;
    uint32_t line = 0;
    KeptRule rule = KeptRule::kNameRead;
    // The enclosing definition's name relative to the module (Parser.parse); empty at
    // module level.
    std::string_view scope;
  };

  // The module whose code is being walked, and its text (which must stay while the
  // walk lasts), for the lines of what is noted until end_module.
  void begin_module(std::string_view module_spec, const std::filesystem::path& path, std::string_view text);
  void end_module();

  // Notes the name's first reference, at the byte offset of the module's text, inside
  // the scope; without an offset, at no place of the module. `name` must stay valid
  // until rebind (the count map's own key).
  void note(std::string_view name, std::optional<size_t> offset, std::string_view scope, KeptRule rule);

  // The name's first reference, when one was noted.
  std::optional<Reason> reason_for(std::string_view name) const;
  // Every reason, in the order noted.
  std::vector<Reason> all() const;
  size_t size() const { return notes_.size(); }

  // The names noted, as copies, in order, for rebind after the keys they point at go.
  std::vector<std::string> names() const;
  // Points the notes at the keys that find_key gives for them (each name in names()
  // order); those it finds nothing for are dropped.
  template <class FindKey>
  void rebind(const std::vector<std::string>& names, FindKey find_key) {
    std::vector<Note> kept;
    for (size_t index = 0; index < names.size() && index < notes_.size(); ++index) {
      if (std::optional<std::string_view> key = find_key(names[index])) {
        kept.push_back(notes_[index]);
        kept.back().name = *key;
      }
    }
    notes_ = std::move(kept);
    index_.clear();
    indexed_ = 0;
  }

 private:
  static constexpr uint32_t kNoModule = UINT32_MAX;
  struct Note {
    std::string_view name;
    uint32_t module = kNoModule;
    uint32_t scope = 0;
    uint32_t line = 0;
    KeptRule rule = KeptRule::kNameRead;
  };
  struct Module {
    std::string spec;
    std::filesystem::path path;
    // Where each line of its text begins, found on the first note in it, and the size of
    // the text they were found in (a module's file is read again at each visit).
    std::vector<uint32_t> line_starts;
    size_t text_size = SIZE_MAX;
  };

  Reason reason_of(const Note& note) const;
  uint32_t line_of(size_t offset);
  uint32_t intern_scope(std::string_view scope);

  std::vector<Note> notes_;
  std::vector<Module> modules_;
  StringMap<uint32_t> module_indexes_;
  // Scope 0 is module level.
  std::vector<std::string> scopes_{std::string()};
  StringMap<uint32_t> scope_indexes_;
  // The module being walked.
  uint32_t current_module_ = kNoModule;
  std::string_view text_;
  // Notes in a row mostly share their scope.
  uint32_t last_scope_ = 0;
  // Name (the notes' own views) to note, for the notes indexed so far (built when asked).
  mutable std::unordered_map<std::string_view, size_t, SeededStringHash, StringEqual> index_;
  mutable size_t indexed_ = 0;
};

}  // namespace vorn::treeshake
