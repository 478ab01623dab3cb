#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/ast/parser/parser.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::ast {

// Prints `statements` as Python source in the style (indentation, quote, line ending)
// of `text`, which `parsed` was parsed from.
std::string generate_source(const NodeList<Stmt>& statements, const ParsedModule& parsed, std::string_view text);

}  // namespace vorn::ast
