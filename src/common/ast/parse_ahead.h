#pragma once

// Reads and parses source files on worker threads, ahead of the thread that walks them
// (see PrepareAhead for the order, the workers and the stops). Nothing here calls into
// the host: a file that needs the host's codecs is left to the caller. Trees handed back
// are freed on a worker.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ast/parser/parse_error.h"
#include "common/ast/prepare_ahead.h"
#include "common/ast/parser/parser.h"
#include "common/ast/providers/fully_qualified_name_provider/resolved_names.h"
#include "common/errors/io_error.h"
#include "common/result.h"
#include "common/source_encoding/decode_source.h"
#include "common/threads/worker_count.h"

namespace vorn::ast {

// One file, read, decoded and parsed.
struct PreparedModule {
  // The decoded text, or why the file could not be read (then there is no parse).
  IoResult<source_encoding::DecodedSource> source;
  std::optional<Result<ParsedModule, ParseError>> parsed;
  // The fully qualified names of the module's nodes, when they were asked for and the
  // module parsed.
  std::unique_ptr<ResolvedNames> names;
};

// Reads, decodes and parses the file at `path` on the calling thread. A file in an
// encoding other than UTF-8 is decoded by the host's codecs; one that cannot be decoded
// stops the operation, as a syntax error would.
PreparedModule prepare_module(const std::filesystem::path& path);

// The same without calling the host, for a thread that must not: nothing when the file
// is not in UTF-8 (or declares something wrong), or holds more than `most_bytes`, for
// the caller to prepare itself.
std::optional<PreparedModule> prepare_utf8_module(const std::filesystem::path& path,
                                                  size_t most_bytes = std::numeric_limits<size_t>::max());

class ParseAhead {
 public:
  // How many files the workers prepare before the first of them is taken.
  static constexpr size_t kDepth = 2;
  // The same when they find names too, for one worker (with more, the depth is shared
  // out among them): a worker then has about as much to do per file as the taking
  // thread, and a long queue evens out the stretches of files that take it longer (a
  // package of large modules that little of is referenced): with 4, the taking thread
  // waited a tenth of the pass; with 16, hardly at all, for a few megabytes more.
  static constexpr size_t kDepthWithNames = 16;
  // The same for a taking thread that rewrites each file: it has about as much to do
  // per file as a worker's reading and parsing, and each of them meets long files.
  static constexpr size_t kDepthForRewriting = 8;
  // The same for a taking thread that walks only some statements of each file (a
  // counter's later passes): it takes files faster than the workers parse them, and
  // with a short queue parsed half of them itself. As many as the first pass keeps,
  // which come with their names besides.
  static constexpr size_t kDepthForRevisits = kDepthWithNames / threads::kMostWorkers;

  explicit ParseAhead(std::vector<std::filesystem::path> paths, size_t depth = kDepth,
                      size_t workers = threads::default_worker_count());
  using On = PrepareOn;
  // The same, also finding the fully qualified names of every node of each module that
  // parses (see ResolvedNames), under the module spec given for its path.
  ParseAhead(std::vector<std::filesystem::path> paths, std::vector<std::string> module_specs,
             On on = On::kWorkerThread, size_t workers = threads::default_worker_count());

  // The next file, prepared, when `path` is the next one given; nothing when that file
  // is left to the caller (see prepare_utf8_module). For any other path, stops the
  // workers and returns nothing from then on.
  std::optional<PreparedModule> take(const std::filesystem::path& path) { return ahead_.take(path); }
  // Frees a module taken from here on a worker (or here, once the workers stopped).
  void give_back(PreparedModule module) { ahead_.give_back(std::move(module)); }

 private:
  // The file read, parsed and (with module specs) its names found; nothing when it is
  // left to the caller.
  std::optional<PreparedModule> prepare(size_t index, const std::filesystem::path& path) const;

  // Empty, or one for each path.
  const std::vector<std::string> module_specs_;
  // Last: its workers read the members above.
  PrepareAhead<PreparedModule> ahead_;
};

}  // namespace vorn::ast
