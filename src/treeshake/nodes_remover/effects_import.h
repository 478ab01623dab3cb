#pragma once

// Imports that stay for the effects of importing their module but bind none of the names
// the module's code uses: `from .m import a, b` becomes `from .m import __class__ as
// _vorn_effects`. The module is imported at the same point, by the same statement and
// relative to the same package; every object has `__class__`, so the import cannot fail
// on it (the counter keeps the names themselves when one of them might be missing), and
// the one name bound is a private one that the module's text does not hold.

#include <functional>
#include <string>
#include <string_view>

#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// The attribute imported instead of the names.
inline constexpr std::string_view kEffectsImportAttribute = "__class__";

// Whether the import, none of whose names stays, stays for its module's effects: the
// counter counted import_for_effects_key of this module and the one imported.
bool stays_for_effects(const ast::StmtImportFrom& import_from, const std::string& module_spec,
                       std::string_view current_package, const std::function<bool(std::string_view)>& has_count);

// The name the rewritten imports bind: "_vorn_effects", or, when the text already holds
// it, the first "_vorn_effects_<n>" it does not hold.
std::string effects_import_name(std::string_view text);

// The import rewritten to bind only `name` (see above).
void bind_nothing_used(ast::StmtImportFrom& import_from, const std::string& name);

// The text of the one name the rewritten import binds.
std::string effects_import_alias_text(const std::string& name);

}  // namespace vorn::treeshake
