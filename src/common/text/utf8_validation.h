#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The offset of the first byte that does not begin a well-formed UTF-8 sequence (no
// overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence), or
// npos when there is none.
size_t find_invalid_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout.
inline bool is_valid_utf8(std::string_view bytes) { return find_invalid_utf8(bytes) == std::string_view::npos; }

// Where and why CPython's UTF-8 decoder stops on the bytes: the bad sequence's first
// byte and the end of what it reports (a truncated sequence runs to the end of the
// bytes), and its reason, "invalid start byte", "invalid continuation byte" or
// "unexpected end of data".
struct Utf8DecodeError {
  size_t start;
  size_t end;
  const char* reason;
};
std::optional<Utf8DecodeError> find_utf8_decode_error(std::string_view bytes);

// The decoder's message for that error, as CPython words it: "'utf-8' codec can't
// decode byte 0xe9 in position 3: unexpected end of data".
std::string utf8_decode_error_message(std::string_view bytes, const Utf8DecodeError& error);

}  // namespace vorn
