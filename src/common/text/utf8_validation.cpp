#include "common/text/utf8_validation.h"

#include <cstdint>
#include <cstdio>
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

std::optional<Utf8DecodeError> find_utf8_decode_error(std::string_view bytes) {
  size_t start = find_invalid_utf8(bytes);
  if (start == std::string_view::npos) return std::nullopt;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
  size_t available = bytes.size() - start;
  unsigned char lead = s[0];
  auto invalid_continuation = [&](size_t good_bytes) {
    return Utf8DecodeError{start, start + good_bytes, "invalid continuation byte"};
  };
  if (lead < 0xC2 || lead > 0xF4) return Utf8DecodeError{start, start + 1, "invalid start byte"};
  size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The second byte's range narrows after the leads that would otherwise allow overlong
  // forms, surrogates or code points above U+10FFFF; a second byte outside it is a bad
  // continuation, as in CPython, not a bad start.
  unsigned char second_low = 0x80, second_high = 0xBF;
  if (lead == 0xE0) second_low = 0xA0;
  if (lead == 0xED) second_high = 0x9F;
  if (lead == 0xF0) second_low = 0x90;
  if (lead == 0xF4) second_high = 0x8F;
  for (size_t k = 1; k < length; ++k) {
    if (k == available) return Utf8DecodeError{start, bytes.size(), "unexpected end of data"};
    bool good = k == 1 ? s[1] >= second_low && s[1] <= second_high : is_continuation(s[k]);
    if (!good) return invalid_continuation(k);
  }
  // find_invalid_utf8 stops only on a sequence that one of the tests above rejects.
  return invalid_continuation(1);
}

std::string utf8_decode_error_message(std::string_view bytes, const Utf8DecodeError& error) {
  char message[128];
  if (error.end - error.start == 1) {
    std::snprintf(message, sizeof message, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                  static_cast<unsigned char>(bytes[error.start]), error.start, error.reason);
  } else {
    std::snprintf(message, sizeof message, "'utf-8' codec can't decode bytes in position %zu-%zu: %s", error.start,
                  error.end - 1, error.reason);
  }
  return message;
}

}  // namespace vorn
