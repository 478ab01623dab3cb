/*
 * Joins file access to the decoding step. A read returns the text with the declaration and header
 * that a later write of the same file needs.
 */
#include "common/source_encoding/python_source_file.h"

#include "common/ast/parser/parse_failure.h"
#include "common/errors/fatal_error.h"
#include "common/files/file_operations.h"

namespace vorn::source_encoding {

IoResult<DecodedSource> read_python_source(const std::filesystem::path& path) {
  IoResult<std::string> bytes = files::read_file(path);
  if (!bytes) return make_err(std::move(bytes).error());
  Result<DecodedSource, ast::ParseError> source = decode_python_source(std::move(bytes).value());
  if (!source) {
    // The decoding took the bytes: read again, as this happens once before the run stops.
    IoResult<std::string> again = files::read_file(path);
    // This call must not return, because the line below takes a value that a failed result lacks.
    ast::fail_parse(source.error(), again ? text_of_decoding_error(std::move(again).value()) : std::string(), path);
  }
  return std::move(source).value();
}

IoStatus write_python_source(const std::filesystem::path& path, std::string_view text, const DecodedSource& original) {
  // Encoding comes first, so a codec failure returns before the file is touched.
  IoResult<std::string> bytes = encode_python_source(text, original);
  if (!bytes) return make_err(std::move(bytes).error());
  return files::write_file(path, bytes.value());
}

}  // namespace vorn::source_encoding
