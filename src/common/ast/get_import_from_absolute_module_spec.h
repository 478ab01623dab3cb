#pragma once

// Resolution of `from ... import ...` statements to absolute module specs.

#include <string>
#include <string_view>
#include <vector>

#include "common/ast/syntax/stmt.h"
#include "common/errors/python_exception_value.h"
#include "common/result.h"

namespace vorn::ast {

// The absolute module specs that an `ImportFrom` stands for, in order, duplicates kept.
// `package` is the current package of the module holding the statement. With a module
// part the result is that module alone. Without one it is the package `level - 1`
// levels up and, when `include_names` is true, that package followed by each imported
// name other than "*".
//
// Errors: ImportError "attempted relative import beyond top-level package P L" when a
// relative module part goes above P's first component; ValueError "No absolute module
// spec could be found for node" for level 0 without a module part.
Result<std::vector<std::string>, PythonExceptionValue> get_import_from_absolute_module_spec(
    const StmtImportFrom& import_from, std::string_view package, bool include_names);

}  // namespace vorn::ast
