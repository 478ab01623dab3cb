/*
 * Turns a source file's bytes into UTF-8 text and back, by way of the encoding the file declares.
 * Decoding keeps the declaration and the raw header beside the text, and encoding needs both to
 * rebuild the file. UTF-8 files skip the codec in both directions.
 */
#include "common/source_encoding/decode_source.h"

#include <algorithm>
#include <optional>

#include "common/source_encoding/source_codec.h"

namespace vorn::source_encoding {

namespace {

ast::ParseError syntax_error(std::string message, size_t start, size_t end) {
  return ast::ParseError{ast::ParseErrorKind::Syntax, std::move(message),
                         ast::Range{static_cast<uint32_t>(start), static_cast<uint32_t>(end)}};
}

// Where a failed decoding stopped, in the text decoded up to there: the codecs of
// source files read ahead only within a character, so the bytes before the failing one
// decode on their own.
size_t decoded_offset(const std::string& encoding, std::string_view bytes, size_t position) {
  CodecResult before = source_codec().decode(encoding, bytes.substr(0, position));
  // If the prefix does not decode either, the error falls back to the start of the text.
  return before ? before.value().size() : 0;
}

}  // namespace

Result<DecodedSource, ast::ParseError> decode_python_source(std::string bytes) {
  DecodedSource source;
  // Leaves the default declaration (UTF-8) and an empty header.
  if (bytes.find('\0') != std::string::npos) {
    source.text = std::move(bytes);
    return source;
  }
  source.declaration = find_encoding_declaration(bytes);
  const EncodingDeclaration& declaration = source.declaration;
  // Copied before `bytes` is moved into the text below.
  source.header = bytes.substr(0, declaration.header_end);
  // The comparison is with the normalised name, so a byte order mark with "utf8" is refused too,
  // although that alias counts as UTF-8 further down.
  if (declaration.has_bom && declaration.encoding != "utf-8") {
    return make_err(syntax_error("encoding problem: " + declaration.encoding + " with BOM", declaration.name_start,
                                 declaration.name_end));
  }
  if (is_utf8_encoding(declaration.encoding)) {
    source.text = std::move(bytes);
    return source;
  }
  CodecResult text = source_codec().decode(declaration.encoding, bytes);
  if (!text) {
    const CodecFailure& failure = text.error();
    if (!failure.position) {
      return make_err(syntax_error(failure.message, declaration.name_start, declaration.name_end));
    }
    // The codec counts input bytes, the range counts UTF-8 bytes: in a cp1252 file with one "é"
    // before the bad byte, position 20 becomes offset 21.
    size_t offset = decoded_offset(declaration.encoding, bytes, *failure.position);
    return make_err(syntax_error(failure.message, offset, offset + 1));
  }
  source.text = std::move(text).value();
  return source;
}

std::string text_of_decoding_error(std::string bytes) {
  const EncodingDeclaration declaration = find_encoding_declaration(bytes);
  // Here no codec ran, so offsets already count in the raw bytes.
  if (bytes.find('\0') != std::string::npos || is_utf8_encoding(declaration.encoding)) return bytes;
  CodecResult text = source_codec().decode(declaration.encoding, bytes);
  if (text || !text.error().position) return bytes;
  // Keeps the cut within the input, since substr throws when it starts past the end.
  const size_t position = std::min(*text.error().position, bytes.size());
  CodecResult before = source_codec().decode(declaration.encoding, std::string_view(bytes).substr(0, position));
  if (!before) return bytes;
  // The decoded prefix has the length that decoded_offset measured, so the error's offset lands on
  // the first undecoded byte.
  return std::move(before).value() + bytes.substr(position);
}

IoResult<std::string> encode_python_source(std::string_view text, const DecodedSource& original) {
  std::string bytes = original.header;
  // A declaration on the file's last line has no line break of its own.
  if (original.declaration.is_declared() && !bytes.ends_with('\n') && !bytes.ends_with('\r') && !text.empty()) {
    // Otherwise the first line of the text would become part of the declaration's comment.
    bytes += '\n';
  }
  if (is_utf8_encoding(original.declaration.encoding)) {
    bytes += text;
    return bytes;
  }
  // Only the text is encoded; the header is already in the file's own bytes.
  CodecResult encoded = source_codec().encode(original.declaration.encoding, text);
  if (!encoded) return make_err(IoError::invalid_data(encoded.error().message));
  bytes += encoded.value();
  return bytes;
}

}  // namespace vorn::source_encoding
