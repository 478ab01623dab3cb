#pragma once

// Reads and parses source files on a worker thread, ahead of the thread that walks them.
//
// The files are given up front, in the order they will be asked for. Asked for in that
// order, each comes out already read and parsed; asked for out of order, the worker is
// stopped and the caller reads and parses the file itself, so the results never depend
// on the worker. A taking thread that would wait for the worker prepares a file further
// on itself meanwhile, so that when preparing is the larger part of the work both
// threads do it. Neither calls into the host while preparing (the taking thread may
// hold the interpreter lock): a file that needs the host's codecs is left to the
// caller. Trees handed back are freed on the worker too: node memory returns to the
// lists of the thread that frees it, and the worker is the one that allocates most.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ast/parser/parse_error.h"
#include "common/ast/parser/parser.h"
#include "common/ast/providers/fully_qualified_name_provider/resolved_names.h"
#include "common/errors/io_error.h"
#include "common/result.h"
#include "common/source_encoding/decode_source.h"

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
// is not in UTF-8 (or declares something wrong), for the caller to prepare itself.
std::optional<PreparedModule> prepare_utf8_module(const std::filesystem::path& path);

class ParseAhead {
 public:
  // How many files the worker prepares before the first of them is taken.
  static constexpr size_t kDepth = 2;
  // The same when it finds names too: the worker then has about as much to do per file
  // as the taking thread, and a long queue evens out the stretches of files that take it
  // longer (a package of large modules that little of is referenced): with 4, the taking
  // thread waited a tenth of the pass; with 16, hardly at all, for a few megabytes more.
  static constexpr size_t kDepthWithNames = 16;
  // The same for a taking thread that rewrites each file: it has about as much to do
  // per file as the worker's reading and parsing, and each of them meets long files.
  static constexpr size_t kDepthForRewriting = 8;

  explicit ParseAhead(std::vector<std::filesystem::path> paths, size_t depth = kDepth);
  // Where the files are prepared: on the worker thread, or by take() itself, for a
  // caller that must stay on one thread (the build's profile run, whose counters
  // threads would race on).
  enum class On { kWorkerThread, kCallingThread };
  // The same, also finding the fully qualified names of every node of each module that
  // parses (see ResolvedNames), under the module spec given for its path.
  ParseAhead(std::vector<std::filesystem::path> paths, std::vector<std::string> module_specs,
             On on = On::kWorkerThread);
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;
  // Stops the worker and waits for it: at most the file it is parsing.
  ~ParseAhead();

  // The next file, prepared, when `path` is the next one given; nothing when that file
  // is left to the caller (see prepare_utf8_module). For any other path, stops the
  // worker and returns nothing from then on.
  std::optional<PreparedModule> take(const std::filesystem::path& path);
  // Frees a module taken from here on the worker (or here, once the worker stopped).
  void give_back(PreparedModule module);

 private:
  ParseAhead(std::vector<std::filesystem::path> paths, std::vector<std::string> module_specs, On on, size_t depth);
  void work();
  void stop();
  // The file at the index, read, parsed and (with module specs) its names found; nothing
  // when it is left to the caller.
  std::optional<PreparedModule> prepare(size_t index) const;

  const std::vector<std::filesystem::path> paths_;
  // Empty, or one for each path.
  const std::vector<std::string> module_specs_;
  const size_t depth_;
  const On on_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // A file being prepared or prepared, and not taken yet.
  struct Slot {
    bool ready = false;
    std::optional<PreparedModule> module;
  };
  // Claims the next file to prepare and prepares it, on the calling thread, with the lock
  // held on entry and on return (released meanwhile).
  void prepare_next(std::unique_lock<std::mutex>& lock);

  size_t next_to_prepare_ = 0;  // guarded by mutex_
  size_t next_to_take_ = 0;     // used by the taking thread only
  // The slots of the files from next_to_take_ on that are claimed, in order (a deque, so
  // that a slot stays where it is while its file is prepared).
  std::deque<Slot> slots_;
  std::vector<PreparedModule> to_free_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace vorn::ast
