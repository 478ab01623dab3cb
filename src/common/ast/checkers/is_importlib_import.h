#pragma once

// The name under which a statement binds the module `importlib`.

#include <optional>
#include <string>

#include "common/ast/syntax/stmt.h"

namespace vorn::ast {

// `from importlib import ...` (absolute, whatever it imports) gives "importlib";
// `import importlib [as x]` gives x or "importlib", the last such alias winning.
// Anything else, relative imports and submodules of importlib included, gives nothing.
std::optional<std::string> is_importlib_import(const Stmt& stmt);

}  // namespace vorn::ast
