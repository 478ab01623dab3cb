/*
 * Checks what three classes hold right after construction, before they process any source, and
 * what a counter keeps after a module could not be read. Expected maps are compared whole where
 * possible, so an extra entry fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bundle/file_collector/file_collector.h"
#include "treeshake/nodes_remover/nodes_remover.h"
#include "treeshake/references_counter/references_counter.h"

using vorn::CountMap;
using vorn::TextMap;
using vorn::TextSet;
using vorn::bundle::FileCollector;
using vorn::treeshake::NodesRemover;
using vorn::treeshake::ReferencesCounter;

// Both sides of an alias lose their last part: six.moves to lib.six.moves is stored as six to
// lib.six. The two aliases under six share one set, which leaves three keys for four aliases. A
// name without a dot has the empty string as its package.
TEST(FileCollectorState, AliasPackagesMapKeyPackagesToValuePackages) {
  const FileCollector collector("pkg", TextMap{{"six.moves", "lib.six.moves"},
                                               {"six.other", "vendor.six.other"},
                                               {"top", "lib.top"},
                                               {"a.b.c", "d"}});
  const auto& packages = collector.alias_packages();
  ASSERT_EQ(packages.size(), 3u);
  EXPECT_EQ(packages.at("six"), (TextSet{"lib.six", "vendor.six"}));
  EXPECT_EQ(packages.at(""), (TextSet{"lib"}));
  EXPECT_EQ(packages.at("a.b"), (TextSet{""}));
  EXPECT_EQ(collector.package, "pkg");
  EXPECT_TRUE(collector.collected_files.empty());
}

// A known module ends with count 1 when it has a count above zero itself or a counted name starts
// with its text, so pkg.ab.f is enough for pkg.a. The count is set, not added to: pkg.d goes from
// 5 to 1. With only a zero count below it, pkg.c gets no entry.
TEST(NodesRemoverState, KnownModulesWithReferencedNamesBecomeReferenced) {
  const NodesRemover remover(CountMap{{"pkg.ab.f", 1}, {"pkg.c.g", 0}, {"other", 2}, {"pkg.d", 5}},
                             TextSet{"pkg.a", "pkg.c", "other", "pkg.d", "absent"});
  const CountMap expected{{"pkg.ab.f", 1}, {"pkg.c.g", 0}, {"other", 1}, {"pkg.d", 1}, {"pkg.a", 1}};
  EXPECT_EQ(remover.references_counts(), expected);
  EXPECT_EQ(remover.statements_removed, 0u);
}

TEST(ReferencesCounterState, ResetAndUnreadableModule) {
  ReferencesCounter counter(CountMap{{"a", 1}}, TextMap{}, TextSet{});
  counter.new_references_count = 7;
  counter.reset_counter();
  EXPECT_EQ(counter.new_references_count, 0u);

  const auto outcome = counter.visit_module("pkg.mod", "/nonexistent/vorn/mod.py");
  // The assertion ends the test if the visit succeeded, as the next line reads the error.
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), vorn::IoErrorKind::not_found);
  // The module named in the call stays set; the counts are unchanged.
  EXPECT_EQ(counter.module_spec(), "pkg.mod");
  EXPECT_EQ(counter.source_path(), std::filesystem::path("/nonexistent/vorn/mod.py"));
  EXPECT_EQ(counter.references_counts(), (CountMap{{"a", 1}}));
}
