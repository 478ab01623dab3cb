/*
 * Converts source text between UTF-8 and a declared encoding through a pair of function pointers,
 * and keeps track of which pair is in use. source_codec() hands out the built-in pair until
 * install_source_codec has stored another. In the built-in pair one byte stands for one code
 * point, so both directions start from builtin_of and part ways only at a value the encoding
 * lacks: decoding fails there, encoding writes an escape and goes on.
 */
#include "common/source_encoding/source_codec.h"

#include <cstdio>

#include "common/ast/parser/string_decoding.h"

namespace vorn::source_encoding {

namespace {

// Python's codec lookup folds case and punctuation: these all name the same codecs.
std::string lookup_key(const std::string& encoding) {
  std::string key;
  for (char c : encoding) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    key += (c == '-' || c == ' ') ? '_' : c;
  }
  return key;
}

enum class Builtin { latin_1, ascii, unknown };

Builtin builtin_of(const std::string& encoding) {
  // The names below have to be in lookup_key's form, lower case with underscores: "ISO-8859-1"
  // arrives here as "iso_8859_1", so an entry spelled with a hyphen would never match.
  const std::string key = lookup_key(encoding);
  for (const char* name :
       {"iso_8859_1", "latin_1", "latin1", "iso8859_1", "8859", "cp819", "l1", "latin", "iso_ir_100"}) {
    if (key == name) return Builtin::latin_1;
  }
  for (const char* name : {"ascii", "us_ascii", "646"}) {
    if (key == name) return Builtin::ascii;
  }
  return Builtin::unknown;
}

// The code point of well-formed UTF-8 at `pos`, and its length.
char32_t next_code_point(std::string_view text, size_t pos, size_t& length) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char lead = byte(0);
  // A sequence cut short by the end of the text gives its lead byte with length 1, here and below:
  // no read passes the end, and the caller's loop still moves forward.
  if (lead < 0x80 || pos + 1 >= text.size()) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    // For example C3 A9: 0x03 << 6 is 0xC0, and with 0x29 that makes U+00E9.
    return ((lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead < 0xF0 && pos + 2 < text.size()) {
    length = 3;
    return ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  length = pos + 3 < text.size() ? 4 : 1;
  if (length == 1) return lead;
  return ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

CodecResult decode_builtin(const std::string& encoding, std::string_view bytes) {
  Builtin builtin = builtin_of(encoding);
  if (builtin == Builtin::unknown) return make_err(CodecFailure{"unknown encoding: " + encoding, std::nullopt});
  std::string text;
  text.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    auto byte = static_cast<unsigned char>(bytes[pos]);
    if (builtin == Builtin::ascii && byte >= 0x80) {
      char message[128];
      std::snprintf(message, sizeof message,
                    "'ascii' codec can't decode byte 0x%02x in position %zu: ordinal not in range(128)", byte, pos);
      return make_err(CodecFailure{message, pos});
    }
    // The byte's value is its code point in both encodings. From 0x80 up it takes two bytes in
    // UTF-8, so the text can outgrow the reserved size.
    ast::append_utf8(byte, text);
  }
  return text;
}

CodecResult encode_builtin(const std::string& encoding, std::string_view text) {
  Builtin builtin = builtin_of(encoding);
  if (builtin == Builtin::unknown) return make_err(CodecFailure{"unknown encoding: " + encoding, std::nullopt});
  const char32_t limit = builtin == Builtin::ascii ? 0x80 : 0x100;
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    char32_t c = next_code_point(text, pos, length);
    if (c < limit) {
      bytes += static_cast<char>(c);
      continue;
    }
    char escape[16];
    // Only ASCII gets here with a value below 0x100, since ISO-8859-1 has written it as a byte
    // above.
    if (c < 0x100) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
    } else if (c < 0x10000) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
    } else {
      std::snprintf(escape, sizeof escape, "\\U%08x", static_cast<unsigned>(c));
    }
    bytes += escape;
  }
  return bytes;
}

const SourceCodec kBuiltin{decode_builtin, encode_builtin};
const SourceCodec* installed = nullptr;

}  // namespace

const SourceCodec& source_codec() { return installed != nullptr ? *installed : kBuiltin; }

// Keeps the address and not a copy, so `codec` has to outlive every use of source_codec().
void install_source_codec(const SourceCodec& codec) { installed = &codec; }

const SourceCodec& builtin_source_codec() { return kBuiltin; }

}  // namespace vorn::source_encoding
