#pragma once

// The one step between a Python source file's bytes and the UTF-8 text the parser
// reads, and back: decoding as CPython's compile() decodes bytes, and encoding a
// rewritten text in the file's own encoding.

#include <string>
#include <string_view>

#include "common/ast/parser/parse_error.h"
#include "common/errors/io_error.h"
#include "common/result.h"
#include "common/source_encoding/encoding_declaration.h"

namespace vorn::source_encoding {

struct DecodedSource {
  // The UTF-8 text. A UTF-8 file's bytes are the text as they are (a byte order mark
  // included, which the lexer skips); bytes that are not valid UTF-8 are left for the
  // parser to report.
  std::string text;
  EncodingDeclaration declaration;
  // The file's first bytes up to the end of its encoding declaration (or its byte order
  // mark), as they were.
  std::string header;
};

// Decodes a file's bytes. Fails, with CPython's message, when a byte order mark comes
// with a declaration of another encoding, when the encoding is unknown, or when the
// bytes are not valid in it; the error's range is the declared name or the first byte
// that could not be decoded (as an offset into the text decoded up to there). Bytes
// that hold a NUL are left as they are, for the parser to report as CPython does before
// it looks at any encoding.
Result<DecodedSource, ast::ParseError> decode_python_source(std::string bytes);

// What the range of decode_python_source's error counts in, for telling its line and
// column: the text decoded up to the byte that failed, then the bytes from there on; the
// bytes themselves when the failure is not in the middle of decoding.
std::string text_of_decoding_error(std::string bytes);

// The bytes of a rewritten `text` (UTF-8, as the generator prints it, without comments)
// for the file `original` was decoded from: its header, then the text in its encoding.
// Characters that encoding lacks, which can only come from string values the generator
// prints, are written as backslash escapes. Fails only when the codec does.
IoResult<std::string> encode_python_source(std::string_view text, const DecodedSource& original);

}  // namespace vorn::source_encoding
