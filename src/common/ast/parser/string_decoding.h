#pragma once

// The values of string and bytes literals, and of the literal text of f-strings and
// t-strings: escape sequences decoded, line breaks normalised to "\n" as Python reads
// source text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::ast {

struct StringDecodeError {
  std::string message;
  uint32_t offset = 0;  // into the decoded text
  uint32_t length = 0;
};

// Passed by reference: built flag by flag at the call, then read as one word by value,
// the flags would stall the processor on every string.
struct StringDecodeOptions {
  bool bytes = false;            // \u, \U and \N are not escapes; values are bytes
  bool raw = false;              // no escapes at all
  bool collapse_braces = false;  // `{{` and `}}` stand for one brace (f-string literal text)
};

// Appends the value of `text` to `out`. Invalid escapes such as "\q" stay as written
// (Python only warns about them); malformed ones such as a truncated "\x4" are errors.
// Strings hold lone surrogates from \ud800-style escapes as three-byte sequences.
std::optional<StringDecodeError> decode_string_text(std::string_view text, const StringDecodeOptions& options,
                                                    std::string& out);

// Appends the UTF-8 form of a code point (surrogates included) to `out`.
void append_utf8(char32_t code_point, std::string& out);

}  // namespace vorn::ast
