#pragma once

#include <cstdint>

namespace vorn {

// Whether str.isprintable() holds for the code point: repr() escapes the others, and
// CPython's tokenizer names them "non-printable" in its errors.
bool is_printable(uint32_t code_point);

}  // namespace vorn
