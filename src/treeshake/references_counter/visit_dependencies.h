#pragma once

// What each module's last visit read of the counter's state that could still change,
// and whether it has changed since: repeated passes need visit again only the modules
// whose visit could now go differently.
//
// Counts only grow, keys are never taken away, modules only gain effects and classes
// only become registering, so an answer of "yes" (a name is referenced, a key is known,
// a module has effects) holds for good and is not recorded. What can change is an
// answer of "no" and a listing of keys under a prefix: those reads are recorded, and
// every change that could turn them is logged. Reads and changes are matched by a
// seeded hash of their text; two texts that collide only make a module visited once
// more than it needs.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/collections/seeded_hash.h"
#include "treeshake/references_counter/hash_set.h"

namespace vorn::treeshake {

class VisitDependencies {
 public:
  // What a read asks and a change turns.
  enum class Space : uint8_t {
    kReferenced,          // a name has a count above 0
    kKnown,               // a name is a key
    kImportEffects,       // importing a module has effects
    kRegisteringClasses,  // a class's subclasses are created by package code
    // A name is a key with a count of 0 (read by listings whose keys are only counted:
    // a key added with a count above 0 already would change nothing of what they do).
    kKnownAtZero,
  };

  // Starts recording the reads of a visit of the module, in place of those of its last
  // visit; reads outside a visit are not recorded.
  void begin_visit(std::string_view module_spec);
  void end_visit();

  // A read of one name that answered "no".
  void record_name_read(Space space, std::string_view name) {
    if (current_ == nullptr) return;
    const uint64_t hash = text_hash(space, name);
    current_->names.push_back(hash);
    names_read_.add(hash);
  }
  // A read of every key (known, or with a count above 0: the space says) that begins
  // with the prefix: plain bytes, no dot boundary.
  void record_prefix_read(Space space, std::string_view prefix);

  // The answer for the name changed to "yes".
  void record_change(Space space, std::string_view name);
  // The same in two spaces at once.
  void record_change(Space first, Space second, std::string_view name);

  // Whether a change since the start of the visit under way touched what it has read.
  bool has_current_visit_changed() const;

  // Where the reads of the visit under way stand: the reads made between two marks are
  // those of what was walked between them.
  struct ReadMark {
    size_t names = 0;
    size_t prefixes = 0;
  };
  ReadMark read_mark() const {
    return current_ == nullptr ? ReadMark{} : ReadMark{current_->names.size(), current_->prefixes.size()};
  }
  // Where the logs of changes stand. Within a visit they only grow, so a mark stays
  // valid until the visit ends.
  struct LogMark {
    size_t names = 0;
    size_t prefixes = 0;
  };
  LogMark log_mark() const {
    end_change_run();
    return LogMark{name_changes_.size(), prefix_changes_.size()};
  }
  // The changes made since a mark of the visit under way, taken in as they come.
  class ChangesSince {
   public:
    explicit ChangesSince(LogMark start) : taken_(start) {}

   private:
    friend class VisitDependencies;
    LogMark taken_;
    HashSet names_;
    HashSet prefixes_;
  };
  // Whether one of the changes made since the mark touched a read made between the two
  // read marks.
  bool touches(ChangesSince& changes, ReadMark from, ReadMark to) const;
  // Keeps of the visit's reads only those between the marks of each range (the latest
  // walk of each part of the module: the reads of an earlier walk of it no longer
  // hold), and returns where each range's reads are now.
  using ReadRange = std::pair<ReadMark, ReadMark>;
  std::vector<ReadRange> keep_reads(const std::vector<ReadRange>& ranges);
  // A visit that recorded its parts (its top-level statements, see set_current_parts)
  // can be followed by one that walks only the parts whose reads have changed: the
  // same source read again gives the same parts, and a part whose reads no change has
  // touched would walk as it did. begin_revisit starts such a visit when the module's
  // last one recorded parts for this source (its hash, whether it counted the whole
  // module, how many parts): its reads are kept, and it returns which parts a change
  // has touched since their last walk, and where their reads are. Otherwise it starts
  // afresh, as begin_visit, and returns nothing.
  struct Revisit {
    std::vector<bool> touched;
    std::vector<ReadRange> parts;
  };
  std::optional<Revisit> begin_revisit(std::string_view module_spec, uint64_t source_hash, bool whole,
                                       size_t part_count);
  // Records where the reads of each part of the visit under way are, for the next visit.
  // A visit that ends without it (one that failed) leaves the next to start afresh.
  void set_current_parts(uint64_t source_hash, bool whole, std::vector<ReadRange> parts);
  // Starts another walk of the visit under way that walks only part of what the last
  // one did: the reads made so far are kept, and changes from here on are matched
  // against them. (begin_visit starts afresh, for a walk of the whole.)
  void begin_another_walk();

  // Makes every module visited so far one to visit again (the state was replaced).
  void mark_all_changed();

  // The modules visited so far that a change has touched since the start of their last
  // visit, in byte order. Each is listed until it is visited again.
  std::vector<std::string> take_modules_to_revisit();

 private:
  // Which hashes may have been read: a set bit for every hash read, so that the many
  // changes that nothing read are passed over at the cost of one bit test.
  template <size_t kBits>
  class HashFilter {
   public:
    // Whether the hash's bit was not set before.
    bool add(uint64_t hash) {
      uint64_t& word = words_[index(hash) / 64];
      const uint64_t bit = uint64_t{1} << (index(hash) % 64);
      const bool added = (word & bit) == 0;
      word |= bit;
      return added;
    }
    bool may_contain(uint64_t hash) const { return (words_[index(hash) / 64] >> (index(hash) % 64)) & 1; }
    void clear() { std::fill(words_.begin(), words_.end(), 0); }

   private:
    static size_t index(uint64_t hash) { return static_cast<size_t>(hash >> 40) % kBits; }
    // On the heap: the counter that holds the filters is built on the stack and moved.
    std::vector<uint64_t> words_ = std::vector<uint64_t>(kBits / 64);
  };

  struct ModuleReads {
    uint64_t visit_start = 0;
    std::vector<uint64_t> names;
    std::vector<uint64_t> prefixes;
    bool changed = false;
    // Where each part's reads are, and the source they were read from; no parts when
    // the last visit recorded none.
    std::vector<ReadRange> parts;
    uint64_t source_hash = 0;
    bool whole = false;
    // The parts a change has touched, found when the module was matched against the
    // changes (take_modules_to_revisit); empty while none is.
    std::vector<bool> parts_changed;
  };

  // A seeded FNV-1a over the text, the space's key mixed in at the end: the state after
  // each byte is the hash of that prefix, so a changed name is matched against every
  // prefix read, in every space, in one sweep.
  static uint64_t hash_start();
  static uint64_t hash_step(uint64_t hash, unsigned char byte) { return (hash ^ byte) * 1099511628211ULL; }
  static uint64_t space_key(Space space);
  static uint64_t text_hash(Space space, std::string_view text);
  template <size_t kSpaces>
  void record_changes(const Space (&spaces)[kSpaces], std::string_view name);
  // A change: the hash of what changed and the change's number.
  struct Change {
    uint64_t hash;
    uint64_t number;
  };
  // Changes sorted by hash, each hash once with its last number.
  static void sort_changes(std::vector<Change>& changes);
  using ChangedFilter = HashFilter<size_t{1} << 22>;
  static bool was_changed_since(uint64_t visit_start, const std::vector<Change>& sorted_changes,
                                const ChangedFilter& changed, std::span<const uint64_t> reads);
  // Logs a change of a prefix read, unless the same prefix changed already in this run
  // of changes: a run ends wherever the logs are looked at (a mark given out, a visit or
  // walk begun, the modules matched), so no reader can tell a second change in a run
  // from the first, and a prefix that names are added below changes thousands of times
  // in a run.
  void log_prefix_change(uint64_t hash, uint64_t number);
  void end_change_run() const { ++change_run_; }
  // Notes which parts of the module a change in the sorted logs has touched.
  void find_changed_parts(ModuleReads& reads) const;
  // Keeps a log that grew past its limit to each hash once, with its last number: the
  // same prefixes change over and over as names are added below them, and only the last
  // change of each matters to the matching. Only between visits, as a visit matches its
  // own changes by their place in the log.
  static bool compact_between_visits(std::vector<Change>& changes, size_t& limit);
  // Compacts both logs as above, starting changes_since_matching_ again when their
  // places moved.
  void compact_logs_between_visits();
  // Whether a change from the index on in the log touches one of the reads.
  static bool touches_any(const std::vector<Change>& changes, size_t from, const std::vector<uint64_t>& reads);

  StringMap<ModuleReads> modules_;
  ModuleReads* current_ = nullptr;
  // Every name and prefix ever read, so that a change is matched only against what some
  // module may have read. Each holds some times more bits than hashes go in, so that few
  // tests pass by chance.
  HashFilter<size_t{1} << 22> names_read_;
  HashFilter<size_t{1} << 20> prefixes_read_;
  // The same for the prefixes' texts in any space: a changed name is matched against
  // each prefix of it in every space it changed in only where this lets some through.
  HashFilter<size_t{1} << 20> prefix_texts_read_;
  // The hashes changed, while the modules are matched against them.
  ChangedFilter changed_;
  // The changes to names and to prefixes since the last take, in the order made (and,
  // before the visit under way, each hash perhaps once only: see compact_between_visits).
  std::vector<Change> name_changes_;
  std::vector<Change> prefix_changes_;
  // The sizes of the logs beyond which they are compacted at the next visit's start.
  size_t name_changes_limit_ = kLeastCompactedSize;
  size_t prefix_changes_limit_ = kLeastCompactedSize;
  static constexpr size_t kLeastCompactedSize = 1 << 14;
  // The changes in the logs since the modules were last matched against them, taken in
  // as the logs grow: every revisit asks about all of them, and most revisits come in one
  // pass, one after another. Started again when the logs are cleared or compacted.
  ChangesSince changes_since_matching_{LogMark{}};
  // Where the two logs stood when the visit under way began.
  size_t current_name_changes_start_ = 0;
  size_t current_prefix_changes_start_ = 0;
  uint64_t change_number_ = 0;
  // The prefix changes logged in the run under way, by a few bits of their hash; an
  // entry of an earlier run does not count.
  struct LoggedChange {
    uint64_t hash = 0;
    uint64_t run = 0;
  };
  static constexpr size_t kLoggedChangesKept = 1024;
  std::vector<LoggedChange> logged_in_run_ = std::vector<LoggedChange>(kLoggedChangesKept);
  mutable uint64_t change_run_ = 1;
  // Counts the prefixes read that set a filter bit not set before: until it moves, a
  // prefix matched against the filters comes out as it did.
  uint64_t new_prefix_reads_ = 0;
  // The name of the last change, with the hash state after each of its bytes (the
  // first is that of the empty prefix). Names change module by module, so the next one
  // mostly begins the same way: its shared beginning is hashed already, and was matched
  // already when the run of changes goes on, no new prefix has been read and its spaces
  // were all matched.
  std::string last_changed_name_;
  std::vector<uint64_t> last_changed_states_;
  uint64_t last_changed_run_ = 0;
  uint64_t last_changed_reads_ = 0;
  unsigned last_changed_spaces_ = 0;
};

}  // namespace vorn::treeshake
