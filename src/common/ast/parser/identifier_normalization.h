#pragma once

// Identifiers as Python reads them: the parser normalises each name to Unicode
// normalisation form KC, so that `ﬁle` and `file` are one name (the language
// reference, "Identifiers and keywords").

#include <string>
#include <string_view>

namespace vorn::ast {

// The name in form NFKC, for a name with a byte outside ASCII (`name` is a well-formed
// UTF-8 identifier); as written when its form NFKC is a keyword.
std::string normalize_non_ascii_identifier(std::string_view name);

// The name in form NFKC: an ASCII name as it is, without a look at the tables.
inline std::string normalize_identifier(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return normalize_non_ascii_identifier(name);
  }
  return std::string(name);
}

}  // namespace vorn::ast
