#pragma once

// The size of a module's code with its layout set aside: the bytes of its names, keywords,
// literals, operators and delimiters, without comments, blank space, line breaks,
// statement separators (`;`), indentation and docstrings. Measured on the tokens of the text as read, so that it is
// the same whatever layout the module is written back in.

#include <cstdint>
#include <vector>

#include "common/ast/parser/token.h"
#include "common/ast/syntax/nodes.h"

namespace vorn::treeshake {

// The docstrings of `body` and of every block below it, in text order.
void add_docstring_ranges(const ast::NodeList<ast::Stmt>& body, std::vector<ast::Range>& ranges);

// The code bytes of `tokens` outside `excluded` (ranges in text order, none overlapping
// another), and, of those, the bytes inside `removed` (the same).
struct CodeBytes {
  uint64_t total = 0;
  uint64_t removed = 0;
};
CodeBytes measure_code_bytes(const std::vector<ast::Token>& tokens, const std::vector<ast::Range>& excluded,
                             const std::vector<ast::Range>& removed);

}  // namespace vorn::treeshake
