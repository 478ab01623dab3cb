#pragma once

// How a Python source file says what encoding it is in: a UTF-8 byte order mark and a
// PEP 263 declaration, found as CPython's tokenizer finds them when it compiles bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::source_encoding {

struct EncodingDeclaration {
  // The file starts with the UTF-8 byte order mark.
  bool has_bom = false;
  // The declared encoding, normalised as the tokenizer normalises it ("utf-8" for
  // utf-8, utf_8 and utf-8-*, "iso-8859-1" for the latin-1 spellings, else as written);
  // "utf-8" when nothing is declared.
  std::string encoding = "utf-8";
  // Where the declared name lies in the file (start == end when nothing is declared).
  size_t name_start = 0;
  size_t name_end = 0;
  // The end of the declaration's line, its line break included: the bytes up to here
  // (the byte order mark, the declaration and a first line before it) are put back at
  // the top of a rewritten file. Just past the byte order mark, or 0, when nothing is
  // declared.
  size_t header_end = 0;

  bool is_declared() const { return name_start != name_end; }
};

// Finds the byte order mark and the declaration: `coding[:=]` and a name in a
// comment-only first line, or in the second line when the first is blank or a comment
// (the pattern `^[ \t\f]*#.*?coding[:=][ \t]*([-\w.]+)`, ASCII letters and digits only).
// Lines end at "\n", "\r\n" or "\r".
EncodingDeclaration find_encoding_declaration(std::string_view bytes);

// Whether Python's codecs read `encoding` as plain UTF-8 (utf-8, utf8, u8, UTF_8, ...),
// so that valid UTF-8 bytes are the text as they are.
bool is_utf8_encoding(std::string_view encoding);

}  // namespace vorn::source_encoding
