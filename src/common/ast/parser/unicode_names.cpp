/*
 * Turns the name in a \N{...} escape into its code point, by arithmetic for two families of names
 * and by a hash map for the rest. A name starting with a family's prefix is settled by that
 * family's helper alone, so a failure there never falls through to the map. Other names are raised
 * to ASCII capitals and looked up among the decoded character names and aliases, which stay in
 * memory for the life of the process.
 */
#include "common/ast/parser/unicode_names.h"

#include <array>
#include <string>

#include "common/collections/seeded_hash.h"

namespace vorn::ast {

namespace {

// The table decoded once, on the first \N{...} escape of the process.
const StringMap<char32_t>& name_table() {
  static const StringMap<char32_t> table = [] {
    std::array<int, 128> digit_value{};
    for (int i = 0; kUnicodeNameTableAlphabet[i] != '\0'; ++i) {
      digit_value[static_cast<unsigned char>(kUnicodeNameTableAlphabet[i])] = i;
    }
    const int base = static_cast<int>(std::char_traits<char>::length(kUnicodeNameTableAlphabet));
    StringMap<char32_t> names;
    names.reserve(40000);
    std::string name;
    char32_t code = 0;
    size_t i = 0;
    // Each entry is a code point delta, a one-digit count of characters shared with the previous
    // name, and the remaining characters up to ';'. Both `code` and `name` carry over between
    // entries, so they can only be decoded in order from the start.
    while (i < kUnicodeNameTableSize) {
      if (kUnicodeNameTable[i] == '~') {
        uint32_t delta = 0;
        // Four digits, most significant first: 0, 0, 1, 2 add base + 2 to the code.
        for (int k = 1; k <= 4; ++k) delta = delta * base + digit_value[static_cast<unsigned char>(kUnicodeNameTable[i + k])];
        code += delta;
        i += 5;
      } else {
        code += digit_value[static_cast<unsigned char>(kUnicodeNameTable[i])];
        i += 1;
      }
      size_t shared = digit_value[static_cast<unsigned char>(kUnicodeNameTable[i])];
      ++i;
      // Keeps the prefix shared with the previous name: after "DIGIT ONE", a count of 6 and "TWO;"
      // give "DIGIT TWO".
      name.resize(shared);
      while (kUnicodeNameTable[i] != ';') name += kUnicodeNameTable[i++];
      ++i;
      names.emplace(name, code);
    }
    for (size_t k = 0; k < kUnicodeNameAliasCount; ++k) names.emplace(kUnicodeNameAliases[k].name, kUnicodeNameAliases[k].code);
    return names;
  }();
  return table;
}

constexpr std::array<std::string_view, 19> kHangulLeading = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                                            "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
constexpr std::array<std::string_view, 21> kHangulVowel = {"A", "AE", "YA", "YAE", "EO", "E", "YEO",
                                                          "YE", "O", "WA", "WAE", "OE", "YO", "U",
                                                          "WEO", "WE", "WI", "YU", "EU", "YI", "I"};
constexpr std::array<std::string_view, 28> kHangulTrailing = {"", "G", "GG", "GS", "N", "NJ", "NH", "D", "L", "LG",
                                                             "LM", "LB", "LS", "LT", "LP", "LH", "M", "B", "BS", "S",
                                                             "SS", "NG", "J", "C", "K", "T", "P", "H"};

// The longest jamo name at the start of `text`, as Python picks it.
template <size_t N>
int longest_jamo(std::string_view text, const std::array<std::string_view, N>& jamo, size_t& length) {
  int found = -1;
  length = 0;
  for (size_t i = 0; i < N; ++i) {
    // The `found < 0` test lets an empty jamo match with length 0; a longer match still replaces
    // it, so "GG" wins over "G".
    if (text.substr(0, jamo[i].size()) == jamo[i] && (found < 0 || jamo[i].size() > length)) {
      found = static_cast<int>(i);
      length = jamo[i].size();
    }
  }
  return found;
}

std::optional<char32_t> hangul_syllable(std::string_view rest) {
  size_t length = 0;
  int leading = longest_jamo(rest, kHangulLeading, length);
  rest.remove_prefix(length);
  int vowel = longest_jamo(rest, kHangulVowel, length);
  rest.remove_prefix(length);
  int trailing = longest_jamo(rest, kHangulTrailing, length);
  rest.remove_prefix(length);
  // The leading and trailing lists contain an empty jamo and so always match; a missing vowel or
  // leftover text is what rejects a name.
  if (leading < 0 || vowel < 0 || trailing < 0 || !rest.empty()) return std::nullopt;
  // For "HAN" the indices are 18, 0 and 4: (18 * 21 + 0) * 28 + 4 = 10588, giving U+D55C.
  return static_cast<char32_t>(0xAC00 + (leading * 21 + vowel) * 28 + trailing);
}

std::optional<char32_t> cjk_unified_ideograph(std::string_view hex) {
  if (hex.size() != 4 && hex.size() != 5) return std::nullopt;
  char32_t code = 0;
  for (char c : hex) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    code = code * 16 + static_cast<char32_t>(digit);
  }
  // Well-formed hex is not enough: the code must also lie in a listed range, both ends included.
  for (size_t i = 0; i < kCjkUnifiedIdeographRangeCount; ++i) {
    if (code >= kCjkUnifiedIdeographRanges[i].first && code <= kCjkUnifiedIdeographRanges[i].last) return code;
  }
  return std::nullopt;
}

}  // namespace

std::optional<char32_t> lookup_unicode_name(std::string_view name) {
  // The derived names are matched as written: CPython takes "hangul syllable ga" for
  // no name at all.
  constexpr std::string_view kHangul = "HANGUL SYLLABLE ";
  constexpr std::string_view kCjk = "CJK UNIFIED IDEOGRAPH-";
  if (name.substr(0, kHangul.size()) == kHangul) return hangul_syllable(name.substr(kHangul.size()));
  if (name.substr(0, kCjk.size()) == kCjk) return cjk_unified_ideograph(name.substr(kCjk.size()));
  std::string upper(name);
  for (char& c : upper) {
    // Only ASCII letters change, whatever the locale; other bytes are compared as written.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string_view key(upper);
  const auto& table = name_table();
  auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace vorn::ast
