#pragma once

// Line and column of byte offsets, counted as CPython counts them for ast positions:
// lines from 1, broken at "\n", "\r\n" and a lone "\r"; columns from 0 in UTF-8 bytes;
// a leading byte order mark is not part of the first line.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorn::ast {

struct LineColumn {
  uint32_t line;
  uint32_t column;
};

class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  LineColumn locate(uint32_t offset) const;

 private:
  std::vector<uint32_t> line_starts_;
};

}  // namespace vorn::ast
