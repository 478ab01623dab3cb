#pragma once

// The edits that cut the removed statements out of one statement list (a module's, a
// class's or a function's body), leaving every kept byte as it was.

#include <cstdint>
#include <string_view>
#include <vector>

#include "treeshake/nodes_remover/source_edits/removal_layout.h"
#include "treeshake/nodes_remover/source_edits/text_edit.h"

namespace vorn::treeshake::source_edits {

struct BodyStatement {
  uint32_t start = 0;  // its first decorator, if any
  uint32_t end = 0;
  bool removed = false;
};

struct Body {
  // Comments above the first statement are taken with it only from here on: past the
  // header of the block that holds the body.
  uint32_t floor = 0;
  // A block's body, which must keep a statement; not a module's.
  bool nested = false;
  std::vector<BodyStatement> statements;
  // A removed statement takes the comment lines directly above it along; when only its
  // own text is to go (a docstring stripped), not.
  bool takes_comments_above = true;
};

// Appends the edits for `body`. A removed statement alone on its lines goes with those
// lines: the comment lines directly above it at its indentation, and its own trailing
// comment. One among others joined by `;` goes with its separator. A block left with no
// statement gets `pass` where its first one was. False, with nothing appended, when the
// text has a shape the cuts cannot keep valid.
bool add_body_edits(std::string_view text, const Body& body, const RemovalLayout& layout,
                    std::vector<TextEdit>& edits);

}  // namespace vorn::treeshake::source_edits
