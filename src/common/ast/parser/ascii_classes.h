#pragma once

// Classes of ASCII characters that the lexer asks about. They take an int, so that the
// lexer's end-of-text value (negative) belongs to none of them.

namespace vorn::ast {

constexpr bool is_ascii_identifier_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }

constexpr bool is_ascii_identifier_char(int c) { return is_ascii_identifier_start(c) || is_ascii_digit(c); }

constexpr bool is_hex_digit(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace vorn::ast
