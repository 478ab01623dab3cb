#pragma once

// The lexer: module text in, the whole token stream out, in one pass.
//
// Contract with the parser:
// - `lex_module` turns the whole text into tokens before parsing starts. The vector ends
//   with EndOfFile when the text is lexically valid; otherwise `error` holds the first
//   lexical error and `tokens` holds the tokens before it (no EndOfFile).
//   A lexical error anywhere in the text makes the text invalid, whatever the grammar
//   says about the tokens before it (CPython, too, reports tokenizer errors found anywhere).
// - The stream holds every token, trivia included (Comment, NonLogicalNewline); the
//   parser skips those (`is_trivia`). It is the stream `parse_module` returns.
// - Layout: Newline ends each logical line (an empty one at the end of the text when the
//   last line has no line break); Indent and Dedent come as CPython produces them (tab
//   stops of 8 compared with tab stops of 1 to find inconsistent tabs); blank and
//   comment-only lines and line breaks inside brackets give NonLogicalNewline only.
//   Every open block is closed by a Dedent before EndOfFile.
// - f-strings and t-strings are token sequences (see token.h): the lexer itself tracks
//   replacement fields, format specs and nested strings by bracket depth, so the parser
//   needs no mode switching. A replacement field's `{` and `}` are LeftBrace/RightBrace
//   tokens; the `:` that opens a format spec is a Colon; `!` before a conversion is an
//   Exclamation. Middle tokens hold literal text as written: the parser decodes escapes
//   and, outside format specs, the doubled braces `{{` and `}}`.
// - A leading UTF-8 byte order mark is skipped; ranges still count it (offsets are into
//   `text` as given).
// - Limits, as CPython's: 200 nested brackets ("too many nested parentheses"), 100
//   indentation levels ("too many levels of indentation"), 149 nested f-strings or
//   t-strings ("too many nested f-strings or t-strings"), and format specs nested 2 deep
//   inside a replacement field.
// - Identifiers: XID_Start/XID_Continue as Python checks them. A name token's text is as
//   written; the parser NFKC-normalises the names it puts in the tree, as CPython does, so
//   that `ﬁ` and `fi` are one name there.

#include <optional>
#include <string_view>
#include <vector>

#include "common/ast/parser/parse_error.h"
#include "common/ast/parser/token.h"

namespace vorn::ast {

struct LexedModule {
  std::vector<Token> tokens;
  std::optional<ParseError> error;
  // Some name holds a character outside ASCII (and so may need normalising).
  bool has_non_ascii_names = false;
};

LexedModule lex_module(std::string_view text);

// Whether the text is a hard keyword.
bool is_keyword_text(std::string_view text);

// What the prefix and quotes of a String, FStringStart or TStringStart token say.
struct StringTokenShape {
  bool raw = false;
  bool bytes = false;
  bool unicode = false;    // the `u` prefix
  bool formatted = false;  // f-string
  bool templated = false;  // t-string
  char quote = '"';        // ' or "
  uint8_t quote_size = 1;  // 1, or 3 for a triple-quoted string
  uint32_t prefix_size = 0;
};

// `token_text` is the token's text. For a String token, the body is
// token_text.substr(prefix_size + quote_size, size - prefix_size - 2 * quote_size).
// Inline, so that callers keep the shape's fields in registers: returned from a call, the
// shape is stored byte by byte and reloaded as one word, which stalls the processor.
inline StringTokenShape get_string_token_shape(std::string_view token_text) {
  StringTokenShape shape;
  uint32_t i = 0;
  while (i < token_text.size() && token_text[i] != '\'' && token_text[i] != '"') {
    switch (token_text[i] | 0x20) {
      case 'r': shape.raw = true; break;
      case 'b': shape.bytes = true; break;
      case 'u': shape.unicode = true; break;
      case 'f': shape.formatted = true; break;
      case 't': shape.templated = true; break;
      default: break;
    }
    ++i;
  }
  shape.prefix_size = i;
  if (i < token_text.size()) {
    shape.quote = token_text[i];
    // Three quotes open a triple-quoted string; the empty string '' has only two.
    if (i + 2 < token_text.size() && token_text[i + 1] == shape.quote && token_text[i + 2] == shape.quote) {
      shape.quote_size = 3;
    }
  }
  return shape;
}

// Whether the code point may start / continue an identifier (Python's rules, XID_Start
// plus `_`, and XID_Continue).
bool is_identifier_start(char32_t code_point);
bool is_identifier_continue(char32_t code_point);

}  // namespace vorn::ast
