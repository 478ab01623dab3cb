#pragma once

// Identifiers as Python reads them: the parser normalises each name to Unicode
// normalisation form KC, so that `ﬁle` and `file` are one name (the language
// reference, "Identifiers and keywords").

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vorn::ast {

// The name in form NFKC, for a name with a byte outside ASCII (`name` is a well-formed
// UTF-8 identifier); as written when its form NFKC is a keyword.
std::string normalize_non_ascii_identifier(std::string_view name);

// Whether every byte is ASCII, eight at a time.
inline bool is_ascii_text(std::string_view text) {
  uint64_t bits = 0;
  size_t index = 0;
  for (; index + 8 <= text.size(); index += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + index, 8);
    bits |= word;
  }
  for (; index < text.size(); ++index) bits |= static_cast<unsigned char>(text[index]);
  return (bits & 0x8080808080808080ULL) == 0;
}

// The name in form NFKC: an ASCII name as it is, without a look at the tables.
inline std::string normalize_identifier(std::string_view name) {
  if (is_ascii_text(name)) [[likely]] return std::string(name);
  return normalize_non_ascii_identifier(name);
}

}  // namespace vorn::ast
