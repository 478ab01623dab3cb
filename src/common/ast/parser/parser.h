#pragma once

// The parser's module entry point: the whole text as a module (file input), with the
// token stream, or the first syntax error.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/ast/parser/parse_error.h"
#include "common/ast/parser/token.h"
#include "common/ast/syntax/nodes.h"
#include "common/result.h"

namespace vorn::ast {

// How deeply the nodes of a tree may nest: statements in blocks, expressions in
// expressions (a left-associative chain such as `a + b + c` counts one level per
// operator), patterns in patterns. Deeper text is a syntax error, so that the parser and
// every recursive walk of a tree (printing, transforming, copying, destroying) stay well
// within the stack of a Python thread of default size. CPython's own limits sit near
// here: it parses a 3,000-term chain `a + a + ...` and gives up on a few thousand nested
// unary operators or lambdas.
inline constexpr uint32_t kMaxNestingDepth = 3500;

struct ParsedModule {
  ModModule module;
  std::vector<Token> tokens;
};

Result<ParsedModule, ParseError> parse_module(std::string_view text);

}  // namespace vorn::ast
