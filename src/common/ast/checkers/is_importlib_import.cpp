/*
 * Compares module names with the exact text "importlib", so `import importlib.util` gives nothing,
 * while `import importlib as a, importlib as b` gives "b" because the later alias replaces the
 * earlier one.
 */
#include "common/ast/checkers/is_importlib_import.h"

namespace vorn::ast {

namespace {
constexpr std::string_view kImportlib = "importlib";
}

std::optional<std::string> is_importlib_import(const Stmt& stmt) {
  if (const auto* import_from = stmt.as<StmtImportFrom>()) {
    if (import_from->level == 0 && import_from->module == kImportlib) return std::string(kImportlib);
    return std::nullopt;
  }
  if (const auto* import = stmt.as<StmtImport>()) {
    const Alias* last = nullptr;
    for (const Alias& alias : import->names) {
      if (alias.name == kImportlib) last = &alias;
    }
    if (last) return last->asname ? *last->asname : std::string(kImportlib);
  }
  return std::nullopt;
}

}  // namespace vorn::ast
