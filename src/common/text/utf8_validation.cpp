#include "common/text/utf8_validation.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The offset of the first byte from `i` on with its top bit set, or `n`. Source files
// are mostly ASCII, so this is where validation spends its time: sixteen bytes at a time
// where the processor allows it (SSE2, which every x86-64 has), else eight.
size_t skip_ascii(const unsigned char* s, size_t i, size_t n) {
#if defined(__SSE2__)
  while (n - i >= 16) {
    auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))));
    if (high) return i + static_cast<unsigned>(__builtin_ctz(high));
    i += 16;
  }
#else
  while (n - i >= 8) {
    uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
#endif
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

}  // namespace

size_t find_invalid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  for (;;) {
    i = skip_ascii(s, i, n);
    if (i >= n) return std::string_view::npos;
    unsigned char lead = s[i];
    // The allowed range of the second byte depends on the lead byte; the remaining
    // bytes are plain continuation bytes.
    size_t length;
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) second_low = 0xA0;   // overlong
      if (lead == 0xED) second_high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) second_low = 0x90;   // overlong
      if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
    } else {
      return i;
    }
    if (n - i < length) return i;
    if (s[i + 1] < second_low || s[i + 1] > second_high) return i;
    for (size_t k = 2; k < length; ++k) {
      if (!is_continuation(s[i + k])) return i;
    }
    i += length;
  }
}

}  // namespace vorn
