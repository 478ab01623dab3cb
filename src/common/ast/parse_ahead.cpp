#include "common/ast/parse_ahead.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/ast/syntax/node_pool.h"
#include "common/files/file_operations.h"
#include "common/source_encoding/encoding_declaration.h"
#include "common/source_encoding/python_source_file.h"

namespace vorn::ast {

namespace {

// The module of the source, parsed when it was read.
PreparedModule parse_read_source(IoResult<source_encoding::DecodedSource> source) {
  PreparedModule module{std::move(source), std::nullopt, nullptr};
  if (module.source) module.parsed.emplace(parse_module(module.source.value().text));
  return module;
}

}  // namespace

PreparedModule prepare_module(const std::filesystem::path& path) {
  return parse_read_source(source_encoding::read_python_source(path));
}

std::optional<PreparedModule> prepare_utf8_module(const std::filesystem::path& path) {
  IoResult<std::string> bytes = files::read_file(path);
  if (!bytes) return PreparedModule{make_err(std::move(bytes).error()), std::nullopt, nullptr};
  const source_encoding::EncodingDeclaration declaration = source_encoding::find_encoding_declaration(bytes.value());
  if (!source_encoding::is_utf8_encoding(declaration.encoding)) return std::nullopt;
  Result<source_encoding::DecodedSource, ParseError> decoded =
      source_encoding::decode_python_source(std::move(bytes).value());
  // A failure is reported by the caller's own reading, which stops the operation.
  if (!decoded) return std::nullopt;
  return parse_read_source(std::move(decoded).value());
}

ParseAhead::ParseAhead(std::vector<std::filesystem::path> paths, size_t depth)
    : ParseAhead(std::move(paths), {}, On::kWorkerThread, depth) {}

ParseAhead::ParseAhead(std::vector<std::filesystem::path> paths, std::vector<std::string> module_specs, On on)
    : ParseAhead(std::move(paths), std::move(module_specs), on, kDepthWithNames) {}

ParseAhead::ParseAhead(std::vector<std::filesystem::path> paths, std::vector<std::string> module_specs, On on,
                       size_t depth)
    : paths_(std::move(paths)), module_specs_(std::move(module_specs)), depth_(depth), on_(on) {
  if (!module_specs_.empty() && module_specs_.size() != paths_.size()) {
    throw std::invalid_argument("one module spec is needed for each path read ahead");
  }
  if (paths_.empty() || on_ == On::kCallingThread) return;
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: every file is read by the caller, as without reading ahead.
  }
}

ParseAhead::~ParseAhead() { stop(); }

void ParseAhead::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void ParseAhead::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] {
      return stopping_ || !to_free_.empty() || (next_to_prepare_ < paths_.size() && slots_.size() < depth_);
    });
    if (!to_free_.empty()) {
      std::vector<PreparedModule> freed = std::move(to_free_);
      to_free_.clear();
      lock.unlock();
      freed.clear();
      // The taking thread allocates too (the remover rebuilds lists, and it prepares
      // files when it would wait): without this its blocks would pile up here and it
      // would keep carving new ones.
      NodePool::share_free_blocks();
      lock.lock();
      continue;
    }
    if (stopping_) break;
    prepare_next(lock);
  }
  // What was prepared and never taken is freed here, with the rest of this thread's trees.
  std::deque<Slot> unused = std::move(slots_);
  slots_.clear();
  lock.unlock();
}

void ParseAhead::prepare_next(std::unique_lock<std::mutex>& lock) {
  const size_t index = next_to_prepare_++;
  Slot& slot = slots_.emplace_back();
  lock.unlock();
  std::optional<PreparedModule> module = prepare(index);
  lock.lock();
  slot.module = std::move(module);
  slot.ready = true;
  changed_.notify_all();
}

std::optional<PreparedModule> ParseAhead::prepare(size_t index) const {
  const std::filesystem::path& path = paths_[index];
  try {
    std::optional<PreparedModule> module = prepare_utf8_module(path);
    if (module && !module_specs_.empty() && module->parsed && *module->parsed) {
      module->names = std::make_unique<ResolvedNames>(module->parsed->value().module.body, module_specs_[index], path);
    }
    return module;
  } catch (...) {
    // Left to the caller, whose own reading fails the way the operation reports.
    return std::nullopt;
  }
}

std::optional<PreparedModule> ParseAhead::take(const std::filesystem::path& path) {
  if (on_ == On::kCallingThread) {
    if (stopping_ || next_to_take_ >= paths_.size() || paths_[next_to_take_] != path) {
      stopping_ = true;
      return std::nullopt;
    }
    return prepare(next_to_take_++);
  }
  if (!worker_.joinable()) return std::nullopt;
  if (next_to_take_ >= paths_.size() || paths_[next_to_take_] != path) {
    stop();
    return std::nullopt;
  }
  ++next_to_take_;
  std::unique_lock lock(mutex_);
  // Rather than wait for the worker, a file further on is prepared here; the next one
  // itself, when the worker has not begun it.
  while (slots_.empty() || !slots_.front().ready) {
    if (next_to_prepare_ < paths_.size() && slots_.size() <= depth_) {
      prepare_next(lock);
    } else {
      changed_.wait(lock, [&] { return !slots_.empty() && slots_.front().ready; });
    }
  }
  std::optional<PreparedModule> module = std::move(slots_.front().module);
  slots_.pop_front();
  lock.unlock();
  changed_.notify_all();
  return module;
}

void ParseAhead::give_back(PreparedModule module) {
  std::unique_lock lock(mutex_);
  if (stopping_ || !worker_.joinable()) {
    lock.unlock();
    return;  // freed here, on leaving
  }
  to_free_.push_back(std::move(module));
  lock.unlock();
  changed_.notify_all();
}

}  // namespace vorn::ast
