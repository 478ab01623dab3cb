#pragma once

// The lexer's inner loops over runs of bytes (names, string bodies, comments,
// indentation), and the run of a string's value that is taken as written. Names and
// string bodies are most of a module's bytes, so these look at sixteen bytes at a time
// where the processor allows it (SSE2, which every x86-64 has), and one at a time
// elsewhere and for the last bytes of the text.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ast/parser/ascii_classes.h"

namespace vorn::ast {

namespace byte_scans_detail {

constexpr bool is_name_byte(unsigned char c) { return is_ascii_identifier_char(c) || c >= 0x80; }

constexpr bool is_ordinary_string_byte(unsigned char c) {
  return c != '\'' && c != '"' && c != '\\' && c != '\n' && c != '\r';
}

}  // namespace byte_scans_detail

// The offset of the first byte from `pos` on that cannot be part of a name: ASCII letters,
// digits and `_` can, and so can every non-ASCII byte (the lexer checks those names
// properly once it has them). Sets `non_ascii` when the bytes passed over include one.
inline uint32_t skip_name_bytes(const unsigned char* bytes, uint32_t pos, uint32_t size, bool& non_ascii) {
#if defined(__SSE2__)
  while (size - pos >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    // Setting bit 5 maps exactly the upper-case letters onto the lower-case ones.
    __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                   _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
    __m128i underscore = _mm_cmpeq_epi8(x, _mm_set1_epi8('_'));
    // Bytes from 0x80 up compare as negative above, so they are counted by their top bit.
    auto high = static_cast<unsigned>(_mm_movemask_epi8(x));
    auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), underscore)));
    unsigned admitted = ascii | high;
    if (admitted != 0xFFFF) {
      unsigned length = static_cast<unsigned>(__builtin_ctz(~admitted));
      if (high & ((1u << length) - 1)) non_ascii = true;
      return pos + length;
    }
    if (high) non_ascii = true;
    pos += 16;
  }
#endif
  while (pos < size && byte_scans_detail::is_name_byte(bytes[pos])) {
    if (bytes[pos] >= 0x80) non_ascii = true;
    ++pos;
  }
  return pos;
}

// The offset of the first quote, backslash or line break from `pos` on (or `size`).
inline uint32_t skip_ordinary_string_bytes(const unsigned char* bytes, uint32_t pos, uint32_t size) {
#if defined(__SSE2__)
  while (size - pos >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\'')), _mm_cmpeq_epi8(x, _mm_set1_epi8('"')));
    __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')));
    __m128i special = _mm_or_si128(_mm_or_si128(quotes, breaks), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (found) return pos + static_cast<unsigned>(__builtin_ctz(found));
    pos += 16;
  }
#endif
  while (pos < size && byte_scans_detail::is_ordinary_string_byte(bytes[pos])) ++pos;
  return pos;
}

// The offset of the first byte from `pos` on that a string's value does not take as it
// is written (or `size`): a carriage return, and, as asked, a backslash or a brace.
inline uint32_t skip_verbatim_value_bytes(const unsigned char* bytes, uint32_t pos, uint32_t size, bool backslashes,
                                          bool braces) {
#if defined(__SSE2__)
  const __m128i backslash_mask = backslashes ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  const __m128i brace_mask = braces ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  while (size - pos >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    __m128i special = _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'));
    special = _mm_or_si128(special, _mm_and_si128(backslash_mask, _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    __m128i brace = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('{')), _mm_cmpeq_epi8(x, _mm_set1_epi8('}')));
    special = _mm_or_si128(special, _mm_and_si128(brace_mask, brace));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (found) return pos + static_cast<unsigned>(__builtin_ctz(found));
    pos += 16;
  }
#endif
  for (; pos < size; ++pos) {
    unsigned char c = bytes[pos];
    if (c == '\r' || (backslashes && c == '\\') || (braces && (c == '{' || c == '}'))) break;
  }
  return pos;
}

// The offset of the first byte from `pos` on that is not a space (or `size`): the
// indentation of a line is mostly a run of them.
inline uint32_t skip_spaces(const unsigned char* bytes, uint32_t pos, uint32_t size) {
#if defined(__SSE2__)
  while (size - pos >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
    auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
    if (spaces != 0xFFFF) return pos + static_cast<unsigned>(__builtin_ctz(~spaces));
    pos += 16;
  }
#endif
  while (pos < size && bytes[pos] == ' ') ++pos;
  return pos;
}

// The offset of the first line break (`\n` or `\r`) from `pos` on (or `size`).
inline uint32_t find_line_break(const unsigned char* bytes, uint32_t pos, uint32_t size) {
  const void* newline = std::memchr(bytes + pos, '\n', size - pos);
  uint32_t end = newline ? static_cast<uint32_t>(static_cast<const unsigned char*>(newline) - bytes) : size;
  // A lone or CRLF carriage return ends the line too; it is rare, so look for it only
  // in the stretch before the newline.
  const void* carriage_return = std::memchr(bytes + pos, '\r', end - pos);
  return carriage_return ? static_cast<uint32_t>(static_cast<const unsigned char*>(carriage_return) - bytes) : end;
}

}  // namespace vorn::ast
