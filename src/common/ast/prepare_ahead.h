#pragma once

// Prepares files on worker threads, ahead of the thread that takes them, in the order
// given: the mechanism under reading and parsing ahead (ParseAhead) and rewriting ahead
// (the remover's RewriteAhead), which differ only in what they make of each file.
//
// The files are given up front, in the order they will be asked for. Asked for in that
// order, each comes out already prepared; asked for out of order, the workers are
// stopped and nothing more comes out, so that the caller prepares the file itself and
// the results never depend on the workers. Each worker claims the next file not yet
// claimed, so that several files are prepared at once, and each comes out in its place
// in the order. A taking thread that would wait for the workers prepares a file further
// on itself meanwhile, so that when preparing is the larger part of the work every
// thread does it. Products handed back are destroyed on a worker: node memory returns to
// the lists of the thread that frees it, and the workers are the ones that allocate
// most.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/ast/syntax/node_pool.h"
#include "common/threads/start_workers.h"

namespace vorn::ast {

// Where the files are prepared: on the worker threads, or by take() itself, for a caller
// that must stay on one thread (the build's profile run, whose counters threads would
// race on).
enum class PrepareOn { kWorkerThread, kCallingThread };

template <class Product>
class PrepareAhead {
 public:
  // The product of the file at an index of the paths given; nothing when the file is
  // left to the caller. Called on any of the threads, never two at once for one index;
  // it must not call into the host (the taking thread may hold the interpreter lock).
  using Prepare = std::function<std::optional<Product>(size_t index, const std::filesystem::path& path)>;

  // At most `depth` files are prepared before the first of them is taken; never fewer
  // than one for each worker and one more, so that no worker waits while the taker
  // takes.
  PrepareAhead(std::vector<std::filesystem::path> paths, Prepare prepare, size_t depth, size_t workers,
               PrepareOn on = PrepareOn::kWorkerThread)
      : paths_(std::move(paths)), prepare_(std::move(prepare)), depth_(std::max(depth, workers + 1)), on_(on) {
    if (paths_.empty() || on_ == PrepareOn::kCallingThread) return;
    // No more workers than files: each would only wait for the end.
    threads::start_workers(workers_, std::min(workers, paths_.size()), [this] { work(); });
  }
  PrepareAhead(const PrepareAhead&) = delete;
  PrepareAhead& operator=(const PrepareAhead&) = delete;
  // Stops the workers and waits for them: at most the files they are preparing.
  ~PrepareAhead() { stop(); }

  // The next file's product, when `path` is the next one given; nothing when that file
  // is left to the caller. For any other path, stops the workers and returns nothing
  // from then on.
  std::optional<Product> take(const std::filesystem::path& path) {
    if (on_ == PrepareOn::kCallingThread) {
      if (stopping_ || next_to_take_ >= paths_.size() || paths_[next_to_take_] != path) {
        stopping_ = true;
        return std::nullopt;
      }
      const size_t index = next_to_take_++;
      return prepare_(index, paths_[index]);
    }
    if (workers_.empty()) return std::nullopt;
    if (next_to_take_ >= paths_.size() || paths_[next_to_take_] != path) {
      stop();
      return std::nullopt;
    }
    ++next_to_take_;
    std::unique_lock lock(mutex_);
    // Rather than wait for the workers, a file further on is prepared here; the next one
    // itself, when no worker has begun it.
    while (slots_.empty() || !slots_.front().ready) {
      if (next_to_prepare_ < paths_.size() && slots_.size() <= depth_) {
        prepare_next(lock);
      } else {
        changed_.wait(lock, [&] { return !slots_.empty() && slots_.front().ready; });
      }
    }
    std::optional<Product> product = std::move(slots_.front().product);
    slots_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return product;
  }

  // Destroys a product taken from here on a worker (or here, once the workers stopped).
  void give_back(Product product) {
    std::unique_lock lock(mutex_);
    if (stopping_ || workers_.empty()) {
      lock.unlock();
      return;  // destroyed here, on leaving
    }
    to_free_.push_back(std::move(product));
    lock.unlock();
    changed_.notify_all();
  }

  // Whether nothing more will come out: every file was taken, or the workers stopped.
  bool ended() const { return stopping_ || next_to_take_ >= paths_.size(); }

  // Stops the workers, waits for them and frees what they prepared and nobody took.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    slots_.clear();
    to_free_.clear();
  }

 private:
  // A file being prepared or prepared, and not taken yet.
  struct Slot {
    bool ready = false;
    std::optional<Product> product;
  };

  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] {
        return stopping_ || !to_free_.empty() || (next_to_prepare_ < paths_.size() && slots_.size() < depth_);
      });
      if (!to_free_.empty()) {
        std::vector<Product> freed = std::move(to_free_);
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
  }

  // Claims the next file to prepare and prepares it, on the calling thread, with the lock
  // held on entry and on return (released meanwhile).
  void prepare_next(std::unique_lock<std::mutex>& lock) {
    const size_t index = next_to_prepare_++;
    Slot& slot = slots_.emplace_back();
    lock.unlock();
    std::optional<Product> product = prepare_(index, paths_[index]);
    lock.lock();
    slot.product = std::move(product);
    slot.ready = true;
    changed_.notify_all();
  }

  const std::vector<std::filesystem::path> paths_;
  const Prepare prepare_;
  const size_t depth_;
  const PrepareOn on_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_to_prepare_ = 0;  // guarded by mutex_
  size_t next_to_take_ = 0;     // used by the taking thread only
  // The slots of the files from next_to_take_ on that are claimed, in order (a deque, so
  // that a slot stays where it is while its file is prepared).
  std::deque<Slot> slots_;
  std::vector<Product> to_free_;
  // Set by the taking thread only, read by the workers under the lock.
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace vorn::ast
