#pragma once

// Unicode character names, for the \N{...} escapes of string literals.

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorn::ast {

// The code point that a \N{name} escape of a string literal stands for, or nothing. As
// in CPython: character names and formal name aliases, compared case-insensitively;
// the names derived by rule (HANGUL SYLLABLE ..., CJK UNIFIED IDEOGRAPH-XXXX) only in
// capitals; named sequences are not characters and are not known.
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

struct UnicodeNameAlias {
  const char* name;
  char32_t code;
};
extern const UnicodeNameAlias kUnicodeNameAliases[];
extern const size_t kUnicodeNameAliasCount;

}  // namespace vorn::ast
