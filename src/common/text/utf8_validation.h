#pragma once

#include <string_view>

namespace vorn {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vorn
