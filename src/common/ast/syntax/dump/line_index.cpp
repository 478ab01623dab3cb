/*
 * One pass over the text records where each line starts; a binary search over those ascending
 * starts then places an offset.
 */
#include "common/ast/syntax/dump/line_index.h"

#include <algorithm>

namespace vorn::ast {

// The "\r" of "\r\n" adds no start: "a\r\nb" gives 0 and 3.
LineIndex::LineIndex(std::string_view text) {
  line_starts_.push_back(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  for (uint32_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) line_starts_.push_back(i + 1);
  }
}

LineColumn LineIndex::locate(uint32_t offset) const {
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  if (it == line_starts_.begin()) return LineColumn{1, 0};  // inside the byte order mark
  --it;
  return LineColumn{static_cast<uint32_t>(it - line_starts_.begin()) + 1, offset - *it};
}

}  // namespace vorn::ast
