/*
 * Builds the new text from left to right, copying the untouched bytes before each edit and then
 * its replacement.
 */
#include "treeshake/nodes_remover/source_edits/text_edit.h"

#include <algorithm>

namespace vorn::treeshake::source_edits {

std::string apply_edits(std::string_view text, std::vector<TextEdit> edits) {
  std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const TextEdit& edit : edits) {
    // The offsets are unsigned, so an edit starting before `copied` would make this length wrap
    // round.
    out.append(text.substr(copied, edit.start - copied));
    out += edit.replacement;
    copied = edit.end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace vorn::treeshake::source_edits
