#pragma once

// The edits that cut removed elements out of a list or tuple display that stays.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/ast/syntax/range.h"
#include "treeshake/nodes_remover/source_edits/removal_layout.h"
#include "treeshake/nodes_remover/source_edits/text_edit.h"

namespace vorn::treeshake::source_edits {

struct DisplayElements {
  ast::Range display;              // brackets included
  std::vector<ast::Range> elements;
  std::vector<bool> removed;
  bool is_tuple = false;
};

// Appends the edits for `display`: each run of removed elements goes with the comma
// after it, or, at the end, the one before it; elements alone on their lines go with
// those lines (and their comments); all of them removed, everything between the
// brackets goes. A tuple left with one element keeps a comma after it. False, with
// nothing appended, when the display is not bracketed in the text.
bool add_element_edits(std::string_view text, const DisplayElements& display, const RemovalLayout& layout,
                       std::vector<TextEdit>& edits);

}  // namespace vorn::treeshake::source_edits
