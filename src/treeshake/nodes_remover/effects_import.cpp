/*
 * Decides whether a from-import that has lost its names must stay so that its module is still
 * imported, and rewrites it to bind one private name. The rewrite exists as a change to the tree
 * and as text, and both must be given the same name.
 */
#include "treeshake/nodes_remover/effects_import.h"

#include <algorithm>

#include "common/ast/get_import_from_absolute_module_spec.h"
#include "treeshake/references_counter/import_effects.h"

namespace vorn::treeshake {

namespace {

// Bytes from 0x80 up belong to non-ASCII characters in UTF-8, which may be letters of an
// identifier.
bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether the text holds the name as a whole identifier (anywhere: in code, strings or
// comments, which is the safe side).
bool holds_identifier(std::string_view text, std::string_view name) {
  // Searching for "_vorn_effects" in "_vorn_effects_2" finds a match, but the "_" after it rules
  // it out, so the search goes on.
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || !is_identifier_char(text[at - 1]);
    const size_t end = at + name.size();
    if (starts && (end == text.size() || !is_identifier_char(text[end]))) return true;
  }
  return false;
}

}  // namespace

bool stays_for_effects(const ast::StmtImportFrom& import_from, const std::string& module_spec,
                       std::string_view current_package, const std::function<bool(std::string_view)>& has_count) {
  if (std::any_of(import_from.names.begin(), import_from.names.end(),
                  [](const ast::Alias& alias) { return alias.name == "*"; })) {
    return false;
  }
  auto modules = ast::get_import_from_absolute_module_spec(import_from, current_package, false);
  if (!modules) return false;
  return std::any_of(modules.value().begin(), modules.value().end(), [&](const std::string& module) {
    return has_count(import_for_effects_key(module_spec, module));
  });
}

std::string effects_import_name(std::string_view text) {
  std::string name = "_vorn_effects";
  // A text holding both "_vorn_effects" and "_vorn_effects_2" gives "_vorn_effects_3".
  for (int n = 2; holds_identifier(text, name); ++n) name = "_vorn_effects_" + std::to_string(n);
  return name;
}

void bind_nothing_used(ast::StmtImportFrom& import_from, const std::string& name) {
  // The new alias covers the old list: names at 15..16 and 18..19 give 15..19. This must be read
  // before the names are cleared.
  ast::Range range = import_from.names.empty() ? import_from.range : import_from.names.front().range;
  if (!import_from.names.empty()) range.end = import_from.names.back().range.end;
  import_from.names.clear();
  import_from.names.push_back(ast::Alias{range, std::string(kEffectsImportAttribute), name});
}

std::string effects_import_alias_text(const std::string& name) {
  return std::string(kEffectsImportAttribute).append(" as ").append(name);
}

}  // namespace vorn::treeshake
