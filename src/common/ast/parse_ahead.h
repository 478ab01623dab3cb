#pragma once

// Reads and parses source files on a worker thread, ahead of the thread that walks them.
//
// The files are given up front, in the order they will be asked for. Asked for in that
// order, each comes out already read and parsed; asked for out of order, the worker is
// stopped and the caller reads and parses the file itself, so the results never depend
// on the worker. Trees handed back are freed on the worker too: node memory returns to
// the lists of the thread that frees it, and the worker is the one that allocates.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/ast/parser/parse_error.h"
#include "common/ast/parser/parser.h"
#include "common/errors/io_error.h"
#include "common/result.h"

namespace vorn::ast {

// One file, read and parsed.
struct PreparedModule {
  // The text, or why it could not be read (then there is no parse).
  IoResult<std::string> text;
  std::optional<Result<ParsedModule, ParseError>> parsed;
};

// Reads and parses the file at `path` on the calling thread.
PreparedModule prepare_module(const std::filesystem::path& path);

class ParseAhead {
 public:
  // How many files the worker prepares before the first of them is taken.
  static constexpr size_t kDepth = 1;

  explicit ParseAhead(std::vector<std::filesystem::path> paths);
  ParseAhead(const ParseAhead&) = delete;
  ParseAhead& operator=(const ParseAhead&) = delete;
  // Stops the worker and waits for it: at most the file it is parsing.
  ~ParseAhead();

  // The next file, prepared, when `path` is the next one given; otherwise stops the
  // worker and returns nothing from then on.
  std::optional<PreparedModule> take(const std::filesystem::path& path);
  // Frees a module taken from here on the worker (or here, once the worker stopped).
  void give_back(PreparedModule module);

 private:
  void work();
  void stop();

  const std::vector<std::filesystem::path> paths_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_to_prepare_ = 0;  // guarded by mutex_
  size_t next_to_take_ = 0;     // used by the taking thread only
  std::deque<PreparedModule> ready_;
  std::vector<PreparedModule> to_free_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace vorn::ast
