#pragma once

// The edit that rewrites the names of an import that stays for its module's effects
// alone (see effects_import.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ast/syntax/range.h"
#include "treeshake/nodes_remover/source_edits/removal_layout.h"
#include "treeshake/nodes_remover/source_edits/text_edit.h"

namespace vorn::treeshake::source_edits {

// Replaces `names` (from the first name's start to the last one's end) of the import
// starting at `statement_start` by `alias_text`. Keeping line numbers, the line breaks of
// the span follow it: as they are inside parentheses, as continuations outside them.
void add_effects_import_edit(std::string_view text, uint32_t statement_start, ast::Range names,
                             const std::string& alias_text, const RemovalLayout& layout, std::vector<TextEdit>& edits);

}  // namespace vorn::treeshake::source_edits
