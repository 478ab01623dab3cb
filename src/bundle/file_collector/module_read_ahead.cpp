/*
 * Keeps a table of offered files whose entries go from kWaiting to kWorking to kDone, and to
 * kTaken once the collector has asked for them. The first offer that holds locations queues them
 * and starts the threads; each thread loops in work, which reads a file, stores the result and
 * queues guesses at that file's own imports. Meanwhile take claims an entry or waits for its
 * result. The mutex guards the table, the queue and the guessed specs, and is released while files
 * are read or looked up.
 */
#include "bundle/file_collector/module_read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "bundle/file_collector/likely_location.h"
#include "common/ast/current_package.h"
#include "common/ast/parse_ahead.h"
#include "common/files/last_path_component.h"
#include "common/module_spec/is_in_std_lib.h"
#include "common/threads/start_workers.h"

namespace vorn::bundle {

using vorn::module_spec::ModuleLocation;

ImportSteps import_steps_of(const ModuleLocation& location, std::string_view text, ast::NodeList<ast::Stmt> statements,
                            const CollectionRules& rules, const TextMap& import_aliases,
                            const StringMap<TextSet>& alias_packages) {
  const std::string current_package = ast::get_current_package(location.name, location.path);
  const WalkedModule module{location.name, current_package,
                            files::last_path_component(location.path.native()) == "__init__.py", text};
  return find_import_steps(std::move(statements), module, rules, import_aliases, alias_packages);
}

std::optional<WalkedSource> walk_utf8_module(const ModuleLocation& location, const CollectionRules& rules,
                                             const TextMap& import_aliases,
                                             const StringMap<TextSet>& alias_packages) {
  // The limit is clamped before it is narrowed: where size_t has 32 bits, a limit of 2^32 would
  // otherwise turn into 0.
  const size_t most_bytes = static_cast<size_t>(std::min<uint64_t>(rules.max_module_bytes, SIZE_MAX));
  std::optional<ast::PreparedModule> prepared = ast::prepare_utf8_module(location.path, most_bytes);
  if (!prepared || !prepared->source || !*prepared->parsed) return std::nullopt;
  std::string& text = prepared->source.value().text;
  ImportSteps found = import_steps_of(location, text, std::move(prepared->parsed->value().module.body), rules,
                                      import_aliases, alias_packages);
  // Moved only now: the tree and the walk read the text where it is.
  return WalkedSource{std::move(text), std::move(found)};
}

ModuleReadAhead::ModuleReadAhead(CollectionRules rules, const TextMap& import_aliases,
                                 const StringMap<TextSet>& alias_packages, size_t workers)
    : rules_(rules), import_aliases_(import_aliases), alias_packages_(alias_packages), worker_count_(workers) {}

ModuleReadAhead::~ModuleReadAhead() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that no worker can test the flag, miss the notification and then
    // sleep on, which would hang the joins below.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ModuleReadAhead::offer(const std::vector<ModuleLocation>& locations) {
  // no_worker_ and workers_ are read without the lock, since the workers never touch them; offer
  // must therefore be called from one thread at a time.
  if (no_worker_ || locations.empty()) return;
  {
    std::lock_guard lock(mutex_);
    add_offers(locations);
  }
  if (workers_.empty()) {
    threads::start_workers(workers_, worker_count_, [this] { work(); });
    if (workers_.empty()) {
      // The collector reads every file itself.
      no_worker_ = true;
      return;
    }
  }
  changed_.notify_all();
}

void ModuleReadAhead::add_offers(const std::vector<ModuleLocation>& locations) {
  // Pushed last first, so that the first is started first.
  for (auto location = locations.rbegin(); location != locations.rend(); ++location) {
    // With A and B offered to an empty table, B gets index 0 and A index 1; to_start_ ends as [0,
    // 1], and work takes A from its back.
    auto [entry, added] = entry_of_.try_emplace(*location, entries_.size());
    if (!added) continue;
    entries_.push_back(Entry{*location, State::kWaiting, std::nullopt});
    to_start_.push_back(entry->second);
  }
}

std::vector<std::string> ModuleReadAhead::specs_to_guess(const ImportSteps& found) {
  std::vector<std::string> specs;
  const size_t located = steps_located_ahead(found.steps);
  for (size_t index = 0; index < located; ++index) {
    const ImportStep& step = found.steps[index];
    if (module_spec::is_in_std_lib(step.module_spec) || !guessed_specs_.insert(step.module_spec).second) continue;
    specs.push_back(step.module_spec);
  }
  return specs;
}

std::optional<WalkedSource> ModuleReadAhead::take(const ModuleLocation& location) {
  std::unique_lock lock(mutex_);
  auto found = entry_of_.find(location);
  if (found == entry_of_.end()) return std::nullopt;
  Entry& entry = entries_[found->second];
  // The index of a kWaiting entry stays in to_start_, and work drops it on seeing kTaken. A second
  // take of the same file gives nothing.
  if (entry.state == State::kWaiting || entry.state == State::kTaken) {
    entry.state = State::kTaken;
    return std::nullopt;
  }
  changed_.wait(lock, [&] { return entry.state == State::kDone; });
  entry.state = State::kTaken;
  // Exchanged rather than only moved from, so that the entry is left with no result instead of an
  // emptied one.
  return std::exchange(entry.result, std::nullopt);
}

void ModuleReadAhead::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !to_start_.empty(); });
    if (stopping_) break;
    Entry& entry = entries_[to_start_.back()];
    to_start_.pop_back();
    if (entry.state != State::kWaiting) continue;
    entry.state = State::kWorking;
    lock.unlock();
    std::optional<WalkedSource> result;
    try {
      result = walk_utf8_module(entry.location, rules_, import_aliases_, alias_packages_);
    } catch (...) {
      // Left to the collector, whose own reading fails the way the collection reports.
      result.reset();
    }
    lock.lock();
    // The root is a view into the entry's own path, which stays put in the deque, so it is still
    // valid once the lock is released. The specs are gathered before the result is moved away, and
    // under the lock because they are marked in guessed_specs_.
    const std::optional<std::string_view> root = result ? root_folder_of(entry.location) : std::nullopt;
    const std::vector<std::string> specs = root ? specs_to_guess(result->found) : std::vector<std::string>();
    entry.result = std::move(result);
    entry.state = State::kDone;
    // Idle workers and take wait on the same condition variable: waking just one thread could wake
    // a worker and leave take asleep.
    changed_.notify_all();
    if (specs.empty()) continue;
    // The file system is asked without the lock, once the collector may have the file.
    lock.unlock();
    std::vector<ModuleLocation> guesses;
    for (const std::string& spec : specs) {
      if (std::optional<ModuleLocation> guess = likely_location(*root, spec)) guesses.push_back(std::move(*guess));
    }
    lock.lock();
    if (stopping_) break;
    add_offers(guesses);
    changed_.notify_all();
  }
}

}  // namespace vorn::bundle
