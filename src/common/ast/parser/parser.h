#pragma once

// The parser's module entry point: the whole text as a module (file input), with the
// token stream, or the first syntax error.

#include <string_view>
#include <vector>

#include "common/ast/parser/parse_error.h"
#include "common/ast/parser/token.h"
#include "common/ast/syntax/nodes.h"
#include "common/result.h"

namespace vorn::ast {

struct ParsedModule {
  ModModule module;
  std::vector<Token> tokens;
};

Result<ParsedModule, ParseError> parse_module(std::string_view text);

}  // namespace vorn::ast
