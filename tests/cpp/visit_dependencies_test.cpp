#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "treeshake/references_counter/indexed_count_map.h"
#include "treeshake/references_counter/visit_dependencies.h"

using vorn::CountMap;
using vorn::treeshake::IndexedCountMap;
using vorn::treeshake::VisitDependencies;
using Space = VisitDependencies::Space;
using Modules = std::vector<std::string>;

namespace {

// A map recording into the dependencies, as the counter's visits use it.
struct RecordedMap {
  RecordedMap() : counts(CountMap{{"pkg.a.used", 1}, {"pkg.a.known", 0}}) { counts.set_dependencies(&dependencies); }
  // A visit of the module that finds no referenced key under the prefix.
  void visit_reading_nothing_under(const std::string& module, const std::string& prefix) {
    dependencies.begin_visit(module);
    EXPECT_EQ(counts.count_nonzero_keys_with_prefix(prefix, 10), 0u);
    dependencies.end_visit();
  }
  VisitDependencies dependencies;
  IndexedCountMap counts;
};

TEST(VisitDependenciesTest, AReadThatAnsweredNoIsTurnedByALaterChange) {
  RecordedMap map;
  map.dependencies.begin_visit("pkg.b");
  EXPECT_EQ(map.counts.count_of("pkg.a.known"), 0u);
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.c");
  map.counts.increase("pkg.a.known");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.b"}));
  // Listed until visited again.
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.b"}));
  map.dependencies.begin_visit("pkg.b");
  EXPECT_EQ(map.counts.count_of("pkg.a.known"), 1u);
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});
}

TEST(VisitDependenciesTest, AnswersOfYesAndChangesBeforeTheReadAreNotDependencies) {
  RecordedMap map;
  map.dependencies.begin_visit("pkg.c");
  map.counts.increase("pkg.a.other");
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.b");
  EXPECT_EQ(map.counts.count_of("pkg.a.used"), 1u);
  EXPECT_EQ(map.counts.count_of("pkg.a.other"), 1u);
  EXPECT_TRUE(map.counts.find_key("pkg.a.known"));
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.c");
  map.counts.increase("pkg.a.used");
  map.counts.increase("pkg.a.known");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});
}

TEST(VisitDependenciesTest, KnownAndReferencedAreDifferentQuestions) {
  RecordedMap map;
  map.dependencies.begin_visit("pkg.referenced_reader");
  EXPECT_EQ(map.counts.count_of("pkg.a.new"), 0u);
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.known_reader");
  EXPECT_FALSE(map.counts.find_key("pkg.a.new"));
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.c");
  map.counts.insert_known("pkg.a.new");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.known_reader"}));
  map.dependencies.begin_visit("pkg.known_reader");
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.c");
  map.counts.increase("pkg.a.new");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.referenced_reader"}));
}

TEST(VisitDependenciesTest, PrefixReadsAreTurnedByAnyKeyThatBeginsWithThePrefix) {
  RecordedMap map;
  // A plain byte prefix, no dot boundary: pkg.ab.x begins with pkg.a.
  map.dependencies.begin_visit("pkg.lister");
  EXPECT_FALSE(map.counts.has_nonzero_key_with_prefix("pkg.ab"));
  map.counts.for_each_top_level_key_to_count("pkg.z.", [](std::string_view) {});
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.other");
  map.counts.increase("pkg.abc.x");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.lister"}));
  map.dependencies.begin_visit("pkg.lister");
  map.counts.for_each_top_level_key_to_count("pkg.z.", [](std::string_view) {});
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.other");
  map.counts.insert_known("pkg.y.name");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});
  map.dependencies.begin_visit("pkg.other");
  map.counts.insert_known("pkg.z.name");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.lister"}));
}

TEST(VisitDependenciesTest, ListingsOfKeysToCountAreTurnedOnlyByKeysAddedAtZero) {
  RecordedMap map;
  map.dependencies.begin_visit("pkg.lister");
  map.counts.for_each_top_level_key_to_count("pkg.z.", [](std::string_view) {});
  map.dependencies.end_visit();
  // Counting the listed keys again could not change a key that has a count already.
  map.dependencies.begin_visit("pkg.other");
  map.counts.increase("pkg.z.counted");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});
  map.dependencies.begin_visit("pkg.other");
  map.counts.insert_known("pkg.z.known");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.lister"}));
  // Any listing of keys, whatever their counts, is turned by both.
  map.dependencies.begin_visit("pkg.lister");
  map.counts.for_each_key_added_since(IndexedCountMap::LogPosition{}, "pkg.z.", [](std::string_view) {});
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.other");
  map.counts.increase("pkg.z.counted_too");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.lister"}));
}

TEST(VisitDependenciesTest, TheVisitUnderWaySeesItsOwnChanges) {
  RecordedMap map;
  map.dependencies.begin_visit("pkg.a");
  EXPECT_EQ(map.counts.count_of("pkg.a.late"), 0u);
  EXPECT_FALSE(map.dependencies.has_current_visit_changed());
  map.counts.increase("pkg.a.late");
  EXPECT_TRUE(map.dependencies.has_current_visit_changed());
  // Walked again: its reads start afresh.
  map.dependencies.begin_visit("pkg.a");
  EXPECT_EQ(map.counts.count_of("pkg.a.late"), 1u);
  EXPECT_FALSE(map.dependencies.has_current_visit_changed());
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});
}

TEST(VisitDependenciesTest, PartsOfAVisitAreMatchedByTheirOwnReads) {
  RecordedMap map;
  map.dependencies.begin_visit("pkg.a");
  const VisitDependencies::LogMark walk_start = map.dependencies.log_mark();
  // Two parts of the walk, each reading one name that is not referenced.
  const VisitDependencies::ReadMark first = map.dependencies.read_mark();
  EXPECT_EQ(map.counts.count_of("pkg.a.first"), 0u);
  const VisitDependencies::ReadMark second = map.dependencies.read_mark();
  EXPECT_EQ(map.counts.count_of("pkg.a.second"), 0u);
  const VisitDependencies::ReadMark end = map.dependencies.read_mark();
  VisitDependencies::ChangesSince changes(walk_start);
  EXPECT_FALSE(map.dependencies.touches(changes, first, end));
  // Changes made after the tracking began are taken in as they come.
  map.counts.increase("pkg.a.second");
  EXPECT_FALSE(map.dependencies.touches(changes, first, second));
  EXPECT_TRUE(map.dependencies.touches(changes, second, end));

  // The second part walked again: its new reads replace those of its first walk.
  map.dependencies.begin_another_walk();
  const VisitDependencies::ReadMark again = map.dependencies.read_mark();
  EXPECT_EQ(map.counts.count_of("pkg.a.second"), 1u);
  EXPECT_EQ(map.counts.count_of("pkg.a.third"), 0u);
  const std::vector<VisitDependencies::ReadRange> kept =
      map.dependencies.keep_reads({{first, second}, {again, map.dependencies.read_mark()}});
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});
  // A change to what a part still reads lists the visit.
  EXPECT_EQ(kept.size(), 2u);
  map.counts.increase("pkg.a.third");
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.a"}));
}

TEST(VisitDependenciesTest, ReadsOutsideAVisitAreNotRecordedAndAllCanBeMarked) {
  RecordedMap map;
  EXPECT_EQ(map.counts.count_of("pkg.a.none"), 0u);
  map.dependencies.begin_visit("pkg.b");
  map.dependencies.end_visit();
  map.counts.increase("pkg.a.none");
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});
  map.dependencies.mark_all_changed();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.b"}));
}

}  // namespace

// Many visits adding names under the same prefixes make the logs of changes long; kept
// to each hash once between visits, they still tell exactly who read what changed after.
TEST(VisitDependenciesTest, LongLogsOfChangesStillTellWhatChangedSinceAVisit) {
  RecordedMap map;
  map.visit_reading_nothing_under("pkg.early", "pkg.late.");
  // Every name added below makes a change to this prefix: 40,000 of them, each in a
  // visit of its own (within one, a prefix changed again is logged once).
  map.visit_reading_nothing_under("pkg.many_reader", "pkg.many.");
  for (int visit = 0; visit < 200; ++visit) {
    for (int name = 0; name < 200; ++name) {
      map.dependencies.begin_visit("pkg.adder");
      map.counts.increase("pkg.many.name_" + std::to_string(visit) + "_" + std::to_string(name));
      map.dependencies.end_visit();
    }
  }
  map.dependencies.begin_visit("pkg.reader");
  EXPECT_EQ(map.counts.count_nonzero_keys_with_prefix("pkg.late.", 10), 0u);
  EXPECT_EQ(map.counts.count_nonzero_keys_with_prefix("pkg.many.name_3_", 1000), 200u);
  EXPECT_EQ(map.counts.count_of("pkg.many.name_3_x"), 0u);
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.late_adder");
  map.counts.increase("pkg.late.x");
  map.dependencies.end_visit();
  // Both readers of the prefix "pkg.late." read it before it changed, and the first
  // reader of "pkg.many." before its changes; "pkg.many.name_3_" was read after its last
  // change.
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.early", "pkg.many_reader", "pkg.reader"}));
}

// A prefix that changes again and again is logged once per run of changes; a reader
// that looked between two changes (a visit begun, a mark taken) still sees the second.
TEST(VisitDependenciesTest, APrefixChangedAgainAfterAReaderLookedIsSeenByIt) {
  RecordedMap map;
  auto read_prefix = [&] { map.counts.for_each_nonzero_key_with_prefix("pkg.z.", [](std::string_view) {}); };
  map.dependencies.begin_visit("pkg.early");
  read_prefix();
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.writer");
  map.counts.increase("pkg.z.one");
  map.counts.increase("pkg.z.two");
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.late");
  read_prefix();
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.writer");
  map.counts.increase("pkg.z.three");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.early", "pkg.late"}));

  // Within one visit: a mark taken between two changes of the prefix.
  map.dependencies.begin_visit("pkg.within");
  const VisitDependencies::ReadMark before = map.dependencies.read_mark();
  read_prefix();
  const VisitDependencies::ReadMark after = map.dependencies.read_mark();
  map.counts.increase("pkg.z.four");
  VisitDependencies::ChangesSince changes(map.dependencies.log_mark());
  EXPECT_FALSE(map.dependencies.touches(changes, before, after));
  map.counts.increase("pkg.z.five");
  EXPECT_TRUE(map.dependencies.touches(changes, before, after));
  map.dependencies.end_visit();
}

// A changed name that begins as the last one did is matched again in full when a prefix
// was read for the first time in between, or when it changed in a space the last one
// did not.
TEST(VisitDependenciesTest, ANameBegunAsTheLastOneIsMatchedAgainstNewReadsAndSpaces) {
  RecordedMap map;
  map.dependencies.begin_visit("pkg.reader");
  map.counts.increase("pkg.q.one");
  map.counts.for_each_nonzero_key_with_prefix("pkg.q.", [](std::string_view) {});
  map.counts.increase("pkg.q.two");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.reader"}));

  map.dependencies.begin_visit("pkg.referenced_reader");
  map.counts.for_each_nonzero_key_with_prefix("pkg.r.", [](std::string_view) {});
  map.dependencies.end_visit();
  map.dependencies.begin_visit("pkg.writer");
  map.counts.insert_known("pkg.r.one");
  map.counts.increase("pkg.r.one");
  map.dependencies.end_visit();
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), (Modules{"pkg.reader", "pkg.referenced_reader"}));
}

namespace {

// A visit of the module whose two parts each list the referenced names below a prefix,
// finding none.
void visit_in_two_parts(RecordedMap& map, const std::string& module, const std::string& first,
                        const std::string& second) {
  EXPECT_FALSE(map.dependencies.begin_revisit(module, 1, false, 2));
  const VisitDependencies::ReadMark start = map.dependencies.read_mark();
  EXPECT_EQ(map.counts.count_nonzero_keys_with_prefix(first, 1), 0u);
  const VisitDependencies::ReadMark middle = map.dependencies.read_mark();
  EXPECT_EQ(map.counts.count_nonzero_keys_with_prefix(second, 1), 0u);
  map.dependencies.set_current_parts(1, false, {{start, middle}, {middle, map.dependencies.read_mark()}});
  map.dependencies.end_visit();
}

}  // namespace

// The revisits of one pass find their touched parts among the changes logged since the
// modules were matched, however long the logs grew and were compacted in between.
TEST(VisitDependenciesTest, EachRevisitOfAPassFindsItsTouchedParts) {
  RecordedMap map;
  map.visit_reading_nothing_under("pkg.many_reader", "pkg.many.");
  visit_in_two_parts(map, "pkg.a", "pkg.x.one.", "pkg.x.two.");
  visit_in_two_parts(map, "pkg.b", "pkg.y.one.", "pkg.y.two.");
  EXPECT_EQ(map.dependencies.take_modules_to_revisit(), Modules{});

  // Changes, each in a run of its own, up to just below the length at which the logs
  // are compacted; a revisit; then more, so that the logs are compacted after it.
  auto add_names = [&](int first, int count) {
    for (int name = first; name < first + count; ++name) {
      map.dependencies.begin_visit("pkg.adder");
      map.counts.increase("pkg.many.name_" + std::to_string(name));
      map.dependencies.end_visit();
    }
  };
  add_names(0, 15000);
  map.counts.increase("pkg.x.two.attribute");
  std::optional<VisitDependencies::Revisit> revisit = map.dependencies.begin_revisit("pkg.a", 1, false, 2);
  ASSERT_TRUE(revisit);
  EXPECT_EQ(revisit->touched, (std::vector<bool>{false, true}));
  map.dependencies.end_visit();
  add_names(15000, 3000);
  map.counts.increase("pkg.y.two.attribute");
  revisit = map.dependencies.begin_revisit("pkg.b", 1, false, 2);
  ASSERT_TRUE(revisit);
  EXPECT_EQ(revisit->touched, (std::vector<bool>{false, true}));
  map.dependencies.end_visit();
}
