#pragma once

#include <string_view>
#include <vector>

#include "common/ast/codegen/style.h"
#include "common/ast/parser/token.h"

namespace vorn::ast {

// The style of `text`, read from its tokens: the indentation of the first indented
// block (or of the first continuation line), the quote of the first single-line string
// or f-string, and the first line break of the text.
Style detect_style(const std::vector<Token>& tokens, std::string_view text);

}  // namespace vorn::ast
