#pragma once

// Reads, parses and walks, on worker threads, the modules a collection is about to
// reach, while the collecting thread goes on with its walk and its calls to the host.
//
// The collector offers the files of a module's imports once it has located them, and
// takes each when its walk reaches it. The workers start on the newest offers first,
// which a depth-first walk reaches first. A file the walk reaches before any worker
// started on it is left to the collector, which reads it itself rather than wait; so is
// every file a worker could not take through in full (one that is not in UTF-8, cannot
// be read or does not parse), so that the collector meets each error as it would
// without reading ahead. The workers never call into the host.
//
// A worker that has walked a module also offers, on a guess, the files of that module's
// imports (see likely_location), so that the workers go down the imports ahead of the
// collector rather than wait for it to locate each module through the host. The
// collector takes a file only under the location the host gave it, so a wrong guess
// costs only its reading.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bundle/file_collector/import_steps.h"
#include "common/collections/seeded_hash.h"
#include "common/module_spec/module_location.h"
#include "common/threads/worker_count.h"

namespace vorn::bundle {

// A module's text and what the walk of it found.
struct WalkedSource {
  std::string text;
  ImportSteps found;
};

// The steps of the walk of the module found at `location`, from its text and the
// statements parsed from it (taken and freed as the walk leaves them).
ImportSteps import_steps_of(const vorn::module_spec::ModuleLocation& location, std::string_view text,
                            ast::NodeList<ast::Stmt> statements, const CollectionRules& rules,
                            const TextMap& import_aliases, const StringMap<TextSet>& alias_packages);

// The module at `location`, read, parsed and walked without calling the host: nothing
// when it is not in UTF-8, cannot be read, or does not parse.
std::optional<WalkedSource> walk_utf8_module(const vorn::module_spec::ModuleLocation& location,
                                             const CollectionRules& rules, const TextMap& import_aliases,
                                             const StringMap<TextSet>& alias_packages);

class ModuleReadAhead {
 public:
  // The walk does little for each file besides asking the host where its imports are,
  // so the workers' reading and parsing is most of the collection: with two, the walk
  // still parsed a third of the files itself. A third worker costs a tree in flight
  // more (about 2 MB on a large package); a fourth, about as much again for less time
  // saved.
  static constexpr size_t kMostWorkers = 3;

  // The rules and tables are the collector's, which must not change while this lasts.
  ModuleReadAhead(CollectionRules rules, const TextMap& import_aliases, const StringMap<TextSet>& alias_packages,
                  size_t workers = threads::default_worker_count(kMostWorkers));
  ModuleReadAhead(const ModuleReadAhead&) = delete;
  ModuleReadAhead& operator=(const ModuleReadAhead&) = delete;
  // Stops the workers and waits for them: at most the files they are on.
  ~ModuleReadAhead();

  // Offers these files, in the order the walk will reach them, to be started before any
  // offered earlier. Files offered before are left where they are.
  void offer(const std::vector<vorn::module_spec::ModuleLocation>& locations);
  // The file read and walked, when it was offered and a worker started on it (waiting
  // for it to finish); nothing otherwise, and the workers leave it alone from then on.
  std::optional<WalkedSource> take(const vorn::module_spec::ModuleLocation& location);

 private:
  enum class State { kWaiting, kWorking, kDone, kTaken };
  struct Entry {
    vorn::module_spec::ModuleLocation location;
    State state = State::kWaiting;
    std::optional<WalkedSource> result;
  };

  void work();
  // The specs of the modules that a walk's steps located ahead import (see
  // steps_located_ahead), outside the standard library, that no worker has guessed at
  // yet, now marked as guessed at; with the lock held.
  std::vector<std::string> specs_to_guess(const ImportSteps& found);
  // Adds the locations not offered yet, to be started before any offered earlier; with
  // the lock held.
  void add_offers(const std::vector<vorn::module_spec::ModuleLocation>& locations);

  const CollectionRules rules_;
  const TextMap& import_aliases_;
  const StringMap<TextSet>& alias_packages_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Every file offered, by the order of offering (a deque, so that entries stay put).
  std::deque<Entry> entries_;
  std::unordered_map<vorn::module_spec::ModuleLocation, size_t, vorn::module_spec::ModuleLocationHash,
                     vorn::module_spec::ModuleLocationEqual>
      entry_of_;
  // The entries to start, the next one last.
  std::vector<size_t> to_start_;
  // The module specs whose files a worker has guessed at (or found none for).
  StringSet guessed_specs_;
  const size_t worker_count_;
  bool stopping_ = false;
  bool no_worker_ = false;
  // Started at the first offer.
  std::vector<std::thread> workers_;
};

}  // namespace vorn::bundle
