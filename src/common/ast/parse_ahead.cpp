/*
 * Turns a path into decoded text and a syntax tree, either directly on the calling thread or ahead
 * of it on workers that run `prepare`. Both routes parse in parse_read_source. A read failure is
 * an answer with the error in `source` and `parsed` left empty, while nothing at all means that
 * the caller has to prepare the file itself. Exceptions on a worker end as that same nothing.
 */
#include "common/ast/parse_ahead.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/files/file_operations.h"
#include "common/source_encoding/encoding_declaration.h"
#include "common/source_encoding/python_source_file.h"

namespace vorn::ast {

namespace {

// The module of the source, parsed when it was read.
PreparedModule parse_read_source(IoResult<source_encoding::DecodedSource> source) {
  PreparedModule module{std::move(source), std::nullopt, nullptr};
  // Reads the text from `module.source`, because `source` has already been moved from.
  if (module.source) module.parsed.emplace(parse_module(module.source.value().text));
  return module;
}

// The paths, when there is a spec for each (or no spec at all).
std::vector<std::filesystem::path> checked_against_specs(std::vector<std::filesystem::path> paths,
                                                         const std::vector<std::string>& module_specs) {
  if (!module_specs.empty() && module_specs.size() != paths.size()) {
    throw std::invalid_argument("one module spec is needed for each path read ahead");
  }
  return paths;
}

}  // namespace

PreparedModule prepare_module(const std::filesystem::path& path) {
  return parse_read_source(source_encoding::read_python_source(path));
}

std::optional<PreparedModule> prepare_utf8_module(const std::filesystem::path& path, size_t most_bytes) {
  IoResult<std::string> bytes = files::read_file(path);
  if (!bytes) return PreparedModule{make_err(std::move(bytes).error()), std::nullopt, nullptr};
  // Checked before decoding, so a large file costs this thread only the read; a file of exactly
  // `most_bytes` is still taken.
  if (bytes.value().size() > most_bytes) return std::nullopt;
  const source_encoding::EncodingDeclaration declaration = source_encoding::find_encoding_declaration(bytes.value());
  if (!source_encoding::is_utf8_encoding(declaration.encoding)) return std::nullopt;
  Result<source_encoding::DecodedSource, ParseError> decoded =
      source_encoding::decode_python_source(std::move(bytes).value());
  // A failure is reported by the caller's own reading, which stops the operation.
  if (!decoded) return std::nullopt;
  return parse_read_source(std::move(decoded).value());
}

ParseAhead::ParseAhead(std::vector<std::filesystem::path> paths, size_t depth, size_t workers)
    : ahead_(
          std::move(paths), [this](size_t index, const std::filesystem::path& path) { return prepare(index, path); },
          depth, workers) {}

// `module_specs_` is initialised before `ahead_`, so the count can be checked against it and a
// mismatch throws before `ahead_` is built. Three workers get a depth of 16 / 3 = 5; the max
// avoids dividing by zero.
ParseAhead::ParseAhead(std::vector<std::filesystem::path> paths, std::vector<std::string> module_specs, On on,
                       size_t workers)
    : module_specs_(std::move(module_specs)),
      ahead_(
          checked_against_specs(std::move(paths), module_specs_),
          [this](size_t index, const std::filesystem::path& path) { return prepare(index, path); },
          kDepthWithNames / std::max<size_t>(workers, 1), workers, on) {}

std::optional<PreparedModule> ParseAhead::prepare(size_t index, const std::filesystem::path& path) const {
  try {
    std::optional<PreparedModule> module = prepare_utf8_module(path);
    // `parsed` is tested twice: once for being there, once for having succeeded. The index is in
    // range because the constructor demanded one spec per path.
    if (module && !module_specs_.empty() && module->parsed && *module->parsed) {
      module->names = std::make_unique<ResolvedNames>(module->parsed->value().module.body, module_specs_[index], path);
    }
    return module;
  } catch (...) {
    // Left to the caller, whose own reading fails the way the operation reports.
    return std::nullopt;
  }
}

}  // namespace vorn::ast
