#pragma once

#include <cstddef>
#include <string_view>

namespace vorn {

// The offset of the first byte that does not begin a well-formed UTF-8 sequence (no
// overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence), or
// npos when there is none.
size_t find_invalid_utf8(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 throughout.
inline bool is_valid_utf8(std::string_view bytes) { return find_invalid_utf8(bytes) == std::string_view::npos; }

}  // namespace vorn
