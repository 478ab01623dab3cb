#pragma once

#include <string_view>
#include <vector>

#include "common/ast/parser/parse_error.h"
#include "common/ast/syntax/nodes.h"
#include "common/result.h"

namespace vorn::ast {

// Parses a module and keeps only its statements.
Result<NodeList<Stmt>, ParseError> parse_python_source(std::string_view text);

}  // namespace vorn::ast
