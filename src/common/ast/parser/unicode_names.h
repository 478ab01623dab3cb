#pragma once

// Unicode character names, for the \N{...} escapes of string literals.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorn::ast {

// The code point named `name` (case-insensitive, as Python's unicodedata.lookup; aliases
// and named sequences are not known), or nothing.
std::optional<char32_t> lookup_unicode_name(std::string_view name);

// The generated table (unicode_name_table.cpp); its encoding is described in
// tools/gen_unicode_names.py.
extern const char kUnicodeNameTableAlphabet[];
extern const size_t kUnicodeNameTableSize;
extern const char kUnicodeNameTable[];

struct UnicodeRange {
  char32_t first;
  char32_t last;
};
extern const UnicodeRange kCjkUnifiedIdeographRanges[];
extern const size_t kCjkUnifiedIdeographRangeCount;

}  // namespace vorn::ast
