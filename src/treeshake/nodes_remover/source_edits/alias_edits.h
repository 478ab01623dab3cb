#pragma once

// The edits that cut removed names out of an import statement that stays.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/ast/syntax/range.h"
#include "treeshake/nodes_remover/source_edits/removal_layout.h"
#include "treeshake/nodes_remover/source_edits/text_edit.h"

namespace vorn::treeshake::source_edits {

struct ImportNames {
  uint32_t statement_start = 0;
  std::vector<ast::Range> names;  // each alias, `as` part included
  std::vector<bool> removed;      // at least one name stays
};

// Appends the edits for `import`: each run of removed names goes with the comma after
// it, or, at the end of the list, the one before it; inside parentheses, names alone on
// their lines go with those lines (and their comments).
void add_alias_edits(std::string_view text, const ImportNames& import, const RemovalLayout& layout,
                     std::vector<TextEdit>& edits);

}  // namespace vorn::treeshake::source_edits
