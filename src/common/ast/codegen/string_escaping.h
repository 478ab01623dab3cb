#pragma once

// Writing string and bytes values between quotes so that Python reads back the same
// value: escapes as repr() writes them, quote choice, and whether a raw prefix can be
// kept. Shared by plain literals and the literal parts of f-strings and t-strings.

#include <string>
#include <string_view>

namespace vorn::ast {

// How the text between the quotes is delimited.
struct LiteralDelimiters {
  char quote = '"';
  bool triple = false;
  bool is_bytes = false;
  // In the literal parts of an f-string or t-string a brace is written twice.
  bool double_braces = false;
};

// Which of the two quote characters `value` contains.
struct QuotesUsed {
  bool single = false;
  bool double_ = false;

  void add(std::string_view value);
};

// The preferred quote, unless the value holds it and not the other one.
char choose_quote(char preferred, QuotesUsed used);

// Whether `value` reads back unchanged when written between `delimiters` with a raw
// prefix: nothing in it would need an escape, and no backslash could join a quote.
bool can_write_raw(std::string_view value, const LiteralDelimiters& delimiters);

// Whether `value` reads back unchanged when written between `delimiters` as it is, with
// no escape at all (braces aside, which are doubled where the delimiters ask for it).
bool can_write_unescaped(std::string_view value, const LiteralDelimiters& delimiters);

// Appends `value` escaped for `delimiters`. `ends_literal` tells that the closing
// quotes follow directly (a trailing quote character must then be escaped in a
// triple-quoted literal).
void append_escaped(std::string& out, std::string_view value, const LiteralDelimiters& delimiters,
                    bool ends_literal);

// Appends `value` as it is (checked with can_write_raw or can_write_unescaped): only
// braces are doubled where the delimiters ask for it.
void append_raw(std::string& out, std::string_view value, const LiteralDelimiters& delimiters);

}  // namespace vorn::ast
