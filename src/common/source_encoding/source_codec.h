#pragma once

// Converting source text between a declared encoding and UTF-8. The extension module
// installs the host's codecs (Python's own, so that every encoding CPython reads is
// read the same way); without them, as in the C++ tests, only ISO-8859-1 and ASCII are
// known.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vorn::source_encoding {

struct CodecFailure {
  // The codec's message, as str() of Python's exception gives it ("unknown encoding:
  // x", "'ascii' codec can't decode byte 0xe9 in position 3: ordinal not in range(128)").
  std::string message;
  // The offset into the input where conversion failed; none when the codec names no
  // place (an unknown encoding, a codec that does not convert text).
  std::optional<size_t> position;
};

using CodecResult = Result<std::string, CodecFailure>;

struct SourceCodec {
  // `bytes` in `encoding` as UTF-8, strictly: any byte the encoding does not define fails.
  CodecResult (*decode)(const std::string& encoding, std::string_view bytes);
  // UTF-8 `text` in `encoding`; a character the encoding lacks is written as a
  // backslash escape (\xe9, \u20ac, \U0001f600).
  CodecResult (*encode)(const std::string& encoding, std::string_view text);
};

// The codecs in use: the installed ones, else the built-in ISO-8859-1 and ASCII.
const SourceCodec& source_codec();

// Makes `codec` the one in use, for the rest of the process. Called once, before any
// source is read.
void install_source_codec(const SourceCodec& codec);

// The built-in codecs, which know "iso-8859-1" (with Python's spellings of it) and "ascii".
const SourceCodec& builtin_source_codec();

}  // namespace vorn::source_encoding
