#pragma once

// Replacements of byte spans of a module's text, applied in one pass.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::treeshake::source_edits {

struct TextEdit {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive
  std::string replacement;
};

// `text` with each edit applied. The edits may come in any order but must not overlap.
std::string apply_edits(std::string_view text, std::vector<TextEdit> edits);

}  // namespace vorn::treeshake::source_edits
