#pragma once

// Stripping a module's text of its docstrings, comments, blank lines and annotations
// (what `layout.strip` asks for), keeping every other byte.

#include <optional>
#include <string>
#include <string_view>

#include "treeshake/nodes_remover/source_edits/removal_layout.h"

namespace vorn::treeshake::source_edits {

// `text` stripped of the parts `layout.strip` names; nothing when nothing changes, or
// when the text does not parse, or the stripped text would not (then it stays whole).
// A docstring (the first statement of a module, class or function, a plain string) and
// a bare annotation go with their lines, a block left with no statement gets `pass`;
// the rest go as their own text (see comment_edits.h and annotation_edits.h).
std::optional<std::string> strip_text(std::string_view text, const RemovalLayout& layout);

}  // namespace vorn::treeshake::source_edits
