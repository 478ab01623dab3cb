#pragma once

// The edits that strip comments and blank lines out of a module's text, found from its
// tokens (a `#` or an empty line inside a string is neither).

#include <string_view>
#include <vector>

#include "common/ast/parser/token.h"
#include "treeshake/nodes_remover/source_edits/removal_layout.h"
#include "treeshake/nodes_remover/source_edits/text_edit.h"

namespace vorn::treeshake::source_edits {

// A comment alone on its line goes with the line (with kept line numbers, the line stays
// empty); one after code goes with the blanks before it. A `#!` first line and an
// encoding declaration on the first two lines stay, as the interpreter reads them.
void add_comment_edits(std::string_view text, const std::vector<ast::Token>& tokens, const RemovalLayout& layout,
                       std::vector<TextEdit>& edits);

// Every line of blanks only goes, but one that a backslash continues onto. Nothing with
// kept line numbers.
void add_blank_line_edits(std::string_view text, const std::vector<ast::Token>& tokens, const RemovalLayout& layout,
                          std::vector<TextEdit>& edits);

}  // namespace vorn::treeshake::source_edits
