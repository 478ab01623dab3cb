/*
 * Finds which modules must be visited again because something they read has changed since. During
 * a visit, the hashes of names and prefixes read gather in the module's ModuleReads, while changes
 * go to two logs with rising numbers. take_modules_to_revisit matches the logs against the reads
 * of each module and then empties them, keeping the outcome as flags. A visit may also be split
 * into parts, so that begin_revisit can tell which parts were touched. Filters of what was read
 * keep most changes out of the logs.
 */
#include "treeshake/references_counter/visit_dependencies.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vorn::treeshake {

uint64_t VisitDependencies::hash_start() { return 14695981039346656037ULL ^ process_hash_seed(); }

uint64_t VisitDependencies::space_key(Space space) {
  // Fixed odd constants with every byte different, so the spaces of one text differ in
  // the high bits that the filters index by.
  static constexpr uint64_t kKeys[] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                                       0xD6E8FEB86659FD93ULL, 0xA0761D6478BD642FULL};
  // The space's number indexes the table unchecked, so a new space needs a key of its own here.
  return kKeys[static_cast<size_t>(space)];
}

uint64_t VisitDependencies::text_hash(Space space, std::string_view text) {
  uint64_t hash = hash_start();
  for (char byte : text) hash = hash_step(hash, static_cast<unsigned char>(byte));
  // The key goes in last, so that the hash of the bare text can be had back by applying the key
  // again, and one hashing pass can serve several spaces.
  return hash ^ space_key(space);
}

void VisitDependencies::begin_visit(std::string_view module_spec) {
  end_change_run();
  auto module = modules_.find(module_spec);
  if (module == modules_.end()) module = modules_.emplace(std::string(module_spec), ModuleReads()).first;
  current_ = &module->second;
  // Changes numbered above this one come after the start of the visit and can make its reads
  // stale.
  current_->visit_start = change_number_;
  current_->names.clear();
  current_->prefixes.clear();
  current_->changed = false;
  current_->parts.clear();
  current_->parts_changed.clear();
  // This must come before the two positions below are taken, as compacting reorders and shortens
  // the logs.
  compact_logs_between_visits();
  current_name_changes_start_ = name_changes_.size();
  current_prefix_changes_start_ = prefix_changes_.size();
}

void VisitDependencies::end_visit() {
  end_change_run();
  if (current_ == nullptr) return;
  // A walk reads the same names many times over: kept once each (in each part, when
  // there are parts), the reads are matched against the changes quickly.
  auto dedupe = [](std::vector<uint64_t>& reads, size_t begin, size_t end, size_t& out) {
    std::sort(reads.begin() + static_cast<std::ptrdiff_t>(begin), reads.begin() + static_cast<std::ptrdiff_t>(end));
    for (size_t index = begin; index < end; ++index) {
      // `out` never passes `index`, so reads are kept in place over ones already looked at: 5 5 7
      // 9 9 becomes 5 7 9.
      if (index == begin || reads[index] != reads[index - 1]) reads[out++] = reads[index];
    }
  };
  if (current_->parts.empty()) {
    for (std::vector<uint64_t>* reads : {&current_->names, &current_->prefixes}) {
      size_t out = 0;
      dedupe(*reads, 0, reads->size(), out);
      reads->resize(out);
    }
  } else {
    // The parts lie in order, one after the other (see keep_reads).
    ReadMark out;
    // Parts holding 4 4 6 and 6 8, at 0 to 3 and 3 to 5, end as 4 6 and 6 8, at 0 to 2 and 2 to 4.
    // The 6 stays in both, because each part is matched on its own.
    for (ReadRange& part : current_->parts) {
      const ReadMark start = out;
      dedupe(current_->names, part.first.names, part.second.names, out.names);
      dedupe(current_->prefixes, part.first.prefixes, part.second.prefixes, out.prefixes);
      part = {start, out};
    }
    current_->names.resize(out.names);
    current_->prefixes.resize(out.prefixes);
  }
  current_->names.shrink_to_fit();
  current_->prefixes.shrink_to_fit();
  current_ = nullptr;
}

// Starts a visit that may reuse the parts of the last one. It falls back to begin_visit, which
// forgets the old reads, unless the parts exist in the expected number and the source hash and
// `whole` are the same. Otherwise the old reads stay in place, where the returned ranges point,
// and new ones are added after them.
std::optional<VisitDependencies::Revisit> VisitDependencies::begin_revisit(std::string_view module_spec,
                                                                           uint64_t source_hash, bool whole,
                                                                           size_t part_count) {
  end_change_run();
  auto module = modules_.find(module_spec);
  if (module == modules_.end() || module->second.parts.empty() || module->second.parts.size() != part_count ||
      module->second.source_hash != source_hash || module->second.whole != whole) {
    begin_visit(module_spec);
    return std::nullopt;
  }
  ModuleReads& reads = module->second;
  compact_logs_between_visits();
  // Set before the loop below, because touches looks at the reads of the current visit and answers
  // false when there is none.
  current_ = &reads;
  Revisit revisit{std::move(reads.parts_changed), std::move(reads.parts)};
  reads.parts.clear();
  reads.parts_changed.clear();
  // Empty when no matching has marked a part yet; the missing flags start as false.
  revisit.touched.resize(part_count, false);
  // Changes before the last matching are in parts_changed; those since are in the logs.
  for (size_t index = 0; index < part_count; ++index) {
    if (!revisit.touched[index]) {
      // No change numbers are compared here, so a change from before the last visit of this module
      // can mark a part too. That costs a walk but misses nothing.
      revisit.touched[index] =
          touches(changes_since_matching_, revisit.parts[index].first, revisit.parts[index].second);
    }
  }
  reads.visit_start = change_number_;
  reads.changed = false;
  current_name_changes_start_ = name_changes_.size();
  current_prefix_changes_start_ = prefix_changes_.size();
  return revisit;
}

// To be called before end_visit, which removes duplicates by these parts and then drops the
// current visit. The hash and `whole` are what begin_revisit compares.
void VisitDependencies::set_current_parts(uint64_t source_hash, bool whole, std::vector<ReadRange> parts) {
  if (current_ == nullptr) return;
  current_->source_hash = source_hash;
  current_->whole = whole;
  current_->parts = std::move(parts);
}

void VisitDependencies::record_prefix_read(Space space, std::string_view prefix) {
  if (current_ == nullptr) return;
  const uint64_t hash = text_hash(space, prefix);
  current_->prefixes.push_back(hash);
  const bool new_in_space = prefixes_read_.add(hash);
  // Applying the key a second time cancels it, which leaves the hash of the text for all spaces.
  const bool new_text = prefix_texts_read_.add(hash ^ space_key(space));
  // record_changes compares this count with the one it last saw: after a new read, prefixes it had
  // turned away may have to be logged.
  if (new_in_space || new_text) ++new_prefix_reads_;
}

void VisitDependencies::record_change(Space space, std::string_view name) {
  const Space spaces[] = {space};
  record_changes(spaces, name);
}

// Both spaces share one change number and one hashing pass over the name.
void VisitDependencies::record_change(Space first, Space second, std::string_view name) {
  const Space spaces[] = {first, second};
  record_changes(spaces, name);
}

namespace {

// How many leading bytes the two texts share.
size_t shared_prefix_length(std::string_view a, std::string_view b) {
  const size_t length = std::min(a.size(), b.size());
  size_t index = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; index + 8 <= length; index += 8) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, a.data() + index, 8);
      std::memcpy(&y, b.data() + index, 8);
      // In little-endian order the first differing byte holds the lowest set bit. If the third
      // byte is the first to differ, that bit lies in 16 to 23, and dividing by 8 gives 2.
      if (x != y) return index + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
    }
  }
  while (index < length && a[index] == b[index]) ++index;
  return index;
}

}  // namespace

template <size_t kSpaces>
void VisitDependencies::record_changes(const Space (&spaces)[kSpaces], std::string_view name) {
  const uint64_t number = ++change_number_;
  uint64_t space_keys[kSpaces];
  unsigned space_bits = 0;
  for (size_t index = 0; index < kSpaces; ++index) {
    space_keys[index] = space_key(spaces[index]);
    space_bits |= 1u << static_cast<unsigned>(spaces[index]);
  }
  // The text's hash is the same in every space, which only its key sets apart: one
  // sweep serves them all. Every prefix of the name, the empty one and the whole name
  // included, may be one that a listing read. The state after each byte is the hash of
  // that prefix; those of the beginning shared with the last name are known.
  if (last_changed_states_.empty()) last_changed_states_.push_back(hash_start());
  // After `pkg.a.X`, the name `pkg.a.Y` shares 6 characters. The 7 states for lengths 0 to 6 are
  // kept and one is computed; if the shared part was matched already, the loop below looks at
  // length 7 only.
  const size_t shared = shared_prefix_length(last_changed_name_, name);
  // The skip holds only within the same run, with no new prefix read since, and when the last
  // change covered each of the spaces of this one.
  const bool shared_matched = last_changed_run_ == change_run_ && last_changed_reads_ == new_prefix_reads_ &&
                              (space_bits & ~last_changed_spaces_) == 0;
  last_changed_name_.resize(shared);
  last_changed_name_.append(name.substr(shared));
  last_changed_states_.resize(shared + 1);
  for (size_t index = shared; index < name.size(); ++index) {
    last_changed_states_.push_back(hash_step(last_changed_states_[index], static_cast<unsigned char>(name[index])));
  }
  // A prefix of the shared beginning changed already in this run, for these spaces,
  // against the same filters: logging it again would change nothing.
  for (size_t length = shared_matched ? shared + 1 : 0; length <= name.size(); ++length) {
    const uint64_t hash = last_changed_states_[length];
    // The filter of bare texts turns most prefixes away with one test, before any space is tried.
    // A wrong yes only logs a change that matches no read.
    if (!prefix_texts_read_.may_contain(hash)) continue;
    for (uint64_t key : space_keys) {
      if (prefixes_read_.may_contain(hash ^ key)) log_prefix_change(hash ^ key, number);
    }
  }
  const uint64_t hash = last_changed_states_[name.size()];
  for (uint64_t key : space_keys) {
    // A name that was not read so far needs no entry, since a later read gets the new answer
    // anyway.
    if (names_read_.may_contain(hash ^ key)) name_changes_.push_back({hash ^ key, number});
  }
  last_changed_run_ = change_run_;
  last_changed_reads_ = new_prefix_reads_;
  last_changed_spaces_ = space_bits;
}

// A small table with one slot per group of hashes remembers what this run has logged. When two
// hashes take turns in a slot, a change may be logged twice, which sort_changes undoes. A skipped
// repeat keeps the earlier number, which is enough because each start of a visit or walk ends the
// run first.
void VisitDependencies::log_prefix_change(uint64_t hash, uint64_t number) {
  LoggedChange& logged = logged_in_run_[(hash >> 20) % kLoggedChangesKept];
  if (logged.hash == hash && logged.run == change_run_) return;
  logged = LoggedChange{hash, change_run_};
  prefix_changes_.push_back({hash, number});
}

void VisitDependencies::mark_all_changed() {
  for (auto& [spec, reads] : modules_) {
    // Stays set until the module's next visit begins, so take_modules_to_revisit returns the
    // module each time until then.
    reads.changed = true;
    // Anything may have changed: the next visit walks every part.
    reads.parts.clear();
    reads.parts_changed.clear();
  }
}

// Sorts by hash, latest first, and keeps one entry per hash: (7, 3), (7, 9), (2, 5) become (2, 5),
// (7, 9). The latest number is enough, since the question is only whether some change came after a
// visit's start.
void VisitDependencies::sort_changes(std::vector<Change>& changes) {
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.number > b.number;
  });
  changes.erase(std::unique(changes.begin(), changes.end(),
                            [](const Change& a, const Change& b) { return a.hash == b.hash; }),
                changes.end());
}

bool VisitDependencies::compact_between_visits(std::vector<Change>& changes, size_t& limit) {
  if (changes.size() <= limit) return false;
  sort_changes(changes);
  // The next sort waits until the log has doubled, so the cost of sorting stays in proportion to
  // the changes logged.
  limit = std::max(kLeastCompactedSize, 2 * changes.size());
  return true;
}

void VisitDependencies::compact_logs_between_visits() {
  const bool names_compacted = compact_between_visits(name_changes_, name_changes_limit_);
  const bool prefixes_compacted = compact_between_visits(prefix_changes_, prefix_changes_limit_);
  // Its marks are positions in the logs, which sorting has made meaningless, so it starts over
  // from the beginning.
  if (names_compacted || prefixes_compacted) changes_since_matching_ = ChangesSince(LogMark{});
}

// Needs changes sorted by hash with one entry each, as sort_changes leaves them, and a filter
// holding all their hashes.
bool VisitDependencies::was_changed_since(uint64_t visit_start, const std::vector<Change>& sorted_changes,
                                          const ChangedFilter& changed, std::span<const uint64_t> reads) {
  if (sorted_changes.empty()) return false;
  return std::any_of(reads.begin(), reads.end(), [&](uint64_t read) {
    if (!changed.may_contain(read)) return false;
    auto change = std::lower_bound(sorted_changes.begin(), sorted_changes.end(), read,
                                   [](const Change& change, uint64_t hash) { return change.hash < hash; });
    // Strictly above: the change whose number equals visit_start was already in place when the
    // visit began.
    return change != sorted_changes.end() && change->hash == read && change->number > visit_start;
  });
}

bool VisitDependencies::touches_any(const std::vector<Change>& changes, size_t from,
                                    const std::vector<uint64_t>& reads) {
  if (from == changes.size() || reads.empty()) return false;
  // A copy is sorted, because marks into the reads of the running visit depend on their order.
  std::vector<uint64_t> sorted_reads = reads;
  std::sort(sorted_reads.begin(), sorted_reads.end());
  return std::any_of(changes.begin() + static_cast<std::ptrdiff_t>(from), changes.end(), [&](const Change& change) {
    return std::binary_search(sorted_reads.begin(), sorted_reads.end(), change.hash);
  });
}

bool VisitDependencies::touches(ChangesSince& changes, ReadMark from, ReadMark to) const {
  if (current_ == nullptr) return false;
  // Only entries logged since the last call are added to the sets, so asking about many parts in a
  // row reads the logs once.
  for (size_t index = changes.taken_.names; index < name_changes_.size(); ++index) {
    changes.names_.insert(name_changes_[index].hash);
  }
  for (size_t index = changes.taken_.prefixes; index < prefix_changes_.size(); ++index) {
    changes.prefixes_.insert(prefix_changes_[index].hash);
  }
  changes.taken_ = log_mark();
  auto any_changed = [](const HashSet& changed, const std::vector<uint64_t>& reads, size_t begin,
                        size_t end) {
    if (changed.empty()) return false;
    return std::any_of(reads.begin() + static_cast<std::ptrdiff_t>(begin),
                       reads.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](uint64_t read) { return changed.contains(read); });
  };
  return any_changed(changes.names_, current_->names, from.names, to.names) ||
         any_changed(changes.prefixes_, current_->prefixes, from.prefixes, to.prefixes);
}

// Rebuilds the current reads from the given ranges alone, in the order given, and returns where
// each now lies. Names at 10 to 14 and 2 to 5 move to 0 to 4 and 4 to 7; reads outside the ranges
// are dropped, and marks taken earlier no longer hold.
std::vector<VisitDependencies::ReadRange> VisitDependencies::keep_reads(const std::vector<ReadRange>& ranges) {
  std::vector<ReadRange> kept;
  if (current_ == nullptr) return kept;
  std::vector<uint64_t> names;
  std::vector<uint64_t> prefixes;
  kept.reserve(ranges.size());
  for (const auto& [from, to] : ranges) {
    const ReadMark start{names.size(), prefixes.size()};
    names.insert(names.end(), current_->names.begin() + static_cast<std::ptrdiff_t>(from.names),
                 current_->names.begin() + static_cast<std::ptrdiff_t>(to.names));
    prefixes.insert(prefixes.end(), current_->prefixes.begin() + static_cast<std::ptrdiff_t>(from.prefixes),
                    current_->prefixes.begin() + static_cast<std::ptrdiff_t>(to.prefixes));
    kept.push_back({start, ReadMark{names.size(), prefixes.size()}});
  }
  current_->names = std::move(names);
  current_->prefixes = std::move(prefixes);
  return kept;
}

// Moves the start past the changes logged so far, so has_current_visit_changed answers for the new
// walk, while the reads made before stay.
void VisitDependencies::begin_another_walk() {
  end_change_run();
  if (current_ == nullptr) return;
  // Not compacted here: the walks match the changes by their place in the logs.
  current_->visit_start = change_number_;
  current_name_changes_start_ = name_changes_.size();
  current_prefix_changes_start_ = prefix_changes_.size();
}

// A read counts even if it was made after the change, as only the change's place in the log is
// looked at.
bool VisitDependencies::has_current_visit_changed() const {
  end_change_run();
  if (current_ == nullptr) return false;
  return touches_any(name_changes_, current_name_changes_start_, current_->names) ||
         touches_any(prefix_changes_, current_prefix_changes_start_, current_->prefixes);
}

void VisitDependencies::find_changed_parts(ModuleReads& reads) const {
  // Flags set by an earlier matching are kept, because the changes behind them are gone from the
  // logs.
  reads.parts_changed.resize(reads.parts.size(), false);
  for (size_t index = 0; index < reads.parts.size(); ++index) {
    if (reads.parts_changed[index]) continue;
    const auto& [from, to] = reads.parts[index];
    auto slice = [](const std::vector<uint64_t>& all, size_t begin, size_t end) {
      return std::span<const uint64_t>(all.data() + begin, end - begin);
    };
    reads.parts_changed[index] =
        was_changed_since(reads.visit_start, name_changes_, changed_, slice(reads.names, from.names, to.names)) ||
        was_changed_since(reads.visit_start, prefix_changes_, changed_,
                          slice(reads.prefixes, from.prefixes, to.prefixes));
  }
}

// To be called with no visit running: it empties the logs, and the positions taken at a visit's
// start would then point past their end.
std::vector<std::string> VisitDependencies::take_modules_to_revisit() {
  end_change_run();
  sort_changes(name_changes_);
  sort_changes(prefix_changes_);
  // Most reads match no change: a bit per changed hash turns them away before a search.
  changed_.clear();
  for (const std::vector<Change>* changes : {&name_changes_, &prefix_changes_}) {
    for (const Change& change : *changes) changed_.add(change.hash);
  }
  std::vector<std::string> to_revisit;
  for (auto& [spec, reads] : modules_) {
    const bool changed_now = was_changed_since(reads.visit_start, name_changes_, changed_, reads.names) ||
                             was_changed_since(reads.visit_start, prefix_changes_, changed_, reads.prefixes);
    // Must be done before the logs are emptied, as afterwards only these flags tell which parts
    // were touched.
    if (changed_now && !reads.parts.empty()) find_changed_parts(reads);
    reads.changed = reads.changed || changed_now;
    if (reads.changed) to_revisit.push_back(spec);
  }
  // Every module has now been matched against the changes so far.
  name_changes_.clear();
  prefix_changes_.clear();
  changes_since_matching_ = ChangesSince(LogMark{});
  name_changes_limit_ = prefix_changes_limit_ = kLeastCompactedSize;
  // Sorted by name, so that the result does not hang on the order of the map.
  std::sort(to_revisit.begin(), to_revisit.end());
  return to_revisit;
}

}  // namespace vorn::treeshake
