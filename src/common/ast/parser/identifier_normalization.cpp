#include "common/ast/parser/identifier_normalization.h"

#include <algorithm>
#include <vector>

#include "common/ast/parser/identifier_normalization_tables.h"
#include "common/ast/parser/lexer.h"
#include "common/ast/parser/string_decoding.h"

namespace vorn::ast {

namespace {

// Hangul syllables, by the rule of the Unicode standard (3.12, "Conjoining Jamo
// Behavior").
constexpr char32_t kSyllableBase = 0xAC00;
constexpr char32_t kLeadingBase = 0x1100;
constexpr char32_t kVowelBase = 0x1161;
constexpr char32_t kTrailingBase = 0x11A7;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailingCount = 28;
constexpr char32_t kSyllableCount = 19 * kVowelCount * kTrailingCount;

bool is_syllable(char32_t cp) { return cp >= kSyllableBase && cp < kSyllableBase + kSyllableCount; }

// The next code point of well-formed UTF-8 at `index`, which moves past it.
char32_t next_code_point(std::string_view text, size_t& index) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[index + i]); };
  const unsigned char lead = byte(0);
  char32_t cp;
  size_t length;
  if (lead < 0x80) {
    cp = lead;
    length = 1;
  } else if (lead < 0xE0) {
    cp = ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
    length = 2;
  } else if (lead < 0xF0) {
    cp = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    length = 3;
  } else {
    cp = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    length = 4;
  }
  index += length;
  return cp;
}

void append_decomposition(char32_t cp, std::vector<char32_t>& out) {
  if (is_syllable(cp)) {
    const char32_t index = cp - kSyllableBase;
    out.push_back(kLeadingBase + index / (kVowelCount * kTrailingCount));
    out.push_back(kVowelBase + (index % (kVowelCount * kTrailingCount)) / kTrailingCount);
    if (index % kTrailingCount != 0) out.push_back(kTrailingBase + index % kTrailingCount);
    return;
  }
  const Decomposition* end = kDecompositions + kDecompositionCount;
  const Decomposition* found =
      std::lower_bound(kDecompositions, end, cp, [](const Decomposition& d, char32_t value) { return d.code_point < value; });
  if (found == end || found->code_point != cp) {
    out.push_back(cp);
    return;
  }
  out.insert(out.end(), kDecompositionCodePoints + found->offset, kDecompositionCodePoints + found->offset + found->length);
}

unsigned combining_class(char32_t cp) {
  if (cp < 0x300) return 0;
  const CombiningClassRange* end = kCombiningClassRanges + kCombiningClassRangeCount;
  const CombiningClassRange* found = std::lower_bound(
      kCombiningClassRanges, end, cp, [](const CombiningClassRange& range, char32_t value) { return range.last < value; });
  return found != end && found->first <= cp ? found->combining_class : 0;
}

// The primary composite of the two, or 0.
char32_t compose(char32_t first, char32_t second) {
  if (first >= kLeadingBase && first < kLeadingBase + 19 && second >= kVowelBase && second < kVowelBase + kVowelCount) {
    return kSyllableBase + ((first - kLeadingBase) * kVowelCount + (second - kVowelBase)) * kTrailingCount;
  }
  if (is_syllable(first) && (first - kSyllableBase) % kTrailingCount == 0 && second > kTrailingBase &&
      second < kTrailingBase + kTrailingCount) {
    return first + (second - kTrailingBase);
  }
  const Composition* end = kCompositions + kCompositionCount;
  const Composition* found = std::lower_bound(kCompositions, end, Composition{first, second, 0},
                                              [](const Composition& a, const Composition& b) {
                                                return a.first != b.first ? a.first < b.first : a.second < b.second;
                                              });
  return found != end && found->first == first && found->second == second ? found->composite : 0;
}

}  // namespace

std::string normalize_non_ascii_identifier(std::string_view name) {
  // Full compatibility decomposition.
  std::vector<char32_t> decomposed;
  decomposed.reserve(name.size());
  for (size_t index = 0; index < name.size();) append_decomposition(next_code_point(name, index), decomposed);
  // Canonical order: each run of marks sorted by combining class, stably.
  std::vector<unsigned> classes(decomposed.size());
  for (size_t i = 0; i < decomposed.size(); ++i) classes[i] = combining_class(decomposed[i]);
  for (size_t i = 1; i < decomposed.size(); ++i) {
    for (size_t j = i; j > 0 && classes[j] != 0 && classes[j - 1] > classes[j]; --j) {
      std::swap(decomposed[j], decomposed[j - 1]);
      std::swap(classes[j], classes[j - 1]);
    }
  }
  // Canonical composition: a mark composes with the last starter unless a code point
  // between them has a class of 0 or one not below its own.
  std::vector<char32_t> composed;
  composed.reserve(decomposed.size());
  size_t starter = 0;
  bool has_starter = false;
  unsigned last_class = 0;
  for (size_t i = 0; i < decomposed.size(); ++i) {
    const char32_t cp = decomposed[i];
    const unsigned cp_class = classes[i];
    const bool adjacent = has_starter && starter + 1 == composed.size();
    if (has_starter && (adjacent || (last_class != 0 && last_class < cp_class))) {
      if (char32_t composite = compose(composed[starter], cp); composite != 0) {
        composed[starter] = composite;
        continue;
      }
    }
    if (cp_class == 0) {
      starter = composed.size();
      has_starter = true;
    }
    last_class = cp_class;
    composed.push_back(cp);
  }
  std::string out;
  out.reserve(name.size());
  for (char32_t cp : composed) append_utf8(cp, out);
  // A name that comes out as a keyword (fullwidth `ｉｆ`) is a name to Python all the
  // same, but printed back as the keyword it would not be: it is kept as written.
  if (is_keyword_text(out)) return std::string(name);
  return out;
}

}  // namespace vorn::ast
