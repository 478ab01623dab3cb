#pragma once

// Reading and writing Python source files through the decoding step: every read of a
// module's source goes through here.

#include <filesystem>
#include <string_view>

#include "common/errors/io_error.h"
#include "common/source_encoding/decode_source.h"

namespace vorn::source_encoding {

// The file's text, decoded as CPython decodes it. A file that cannot be read is an
// error value; one that cannot be decoded stops the operation with the decoding's
// parse error (fail_unexpected), as a syntax error in the file would.
IoResult<DecodedSource> read_python_source(const std::filesystem::path& path);

// Writes a rewritten `text` to `path` in the encoding, and with the header, of `original`.
IoStatus write_python_source(const std::filesystem::path& path, std::string_view text, const DecodedSource& original);

}  // namespace vorn::source_encoding
