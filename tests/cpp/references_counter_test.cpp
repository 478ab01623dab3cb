/*
 * Checks how ReferencesCounter turns names and Python modules into entries of a count map. The
 * alias and key tests call the counter directly, while the module tests write Python source into a
 * temporary directory, hand its path to visit_module with a dotted spec, and look results up as
 * that spec plus the name. Two quantities stay distinct: a count rises with references, while
 * new_references_count rises when a name enters the map, even at zero. Counts accumulate over a
 * counter's life, so a test starts a fresh one or compares with values read beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/errors/fatal_error.h"
#include "treeshake/references_counter/references_counter.h"

namespace fs = std::filesystem;
using vorn::CountMap;
using vorn::TextMap;
using vorn::TextSet;
using vorn::treeshake::ReferencesCounter;

namespace {

// One row of the alias table. The expected map is the whole result of a single increase on an
// empty counter, so its size is also the number of names inserted.
struct AliasCase {
  const char* title;
  TextMap import_aliases;
  const char* increased;
  CountMap expected;
};

// Gives each test a directory of its own, made before the body runs and deleted after it.
class ReferencesCounterModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs of the binary apart, and the test name keeps tests
    // within one process apart.
    root_ = fs::temp_directory_path() / ("vorn_counter_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown can leave a directory behind, and process ids are reused, so
    // old content is cleared first.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write_module(const std::string& relative_path, const std::string& text) {
    fs::path path = root_ / relative_path;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the path is returned. Binary mode keeps newlines as given, and an existing file is replaced,
    // which lets a test change a module's source under the same path.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path root_;
};

}  // namespace

TEST(ReferencesCounterAliases, FollowsChainsAndEndsOnCycles) {
  // For "chain into a cycle", increasing x goes on to a and then b, whose alias a is already
  // counted, so the walk ends with each of the three names at 1. In "no alias" the map has an
  // entry, but not for the increased name, so b and c stay out.
  const AliasCase cases[] = {
      {"chain", {{"a", "b"}, {"b", "c"}}, "a", {{"a", 1}, {"b", 1}, {"c", 1}}},
      {"name mapped to itself", {{"a", "a"}}, "a", {{"a", 1}}},
      {"two-name cycle", {{"a", "b"}, {"b", "a"}}, "a", {{"a", 1}, {"b", 1}}},
      {"chain into a cycle", {{"x", "a"}, {"a", "b"}, {"b", "a"}}, "x", {{"x", 1}, {"a", 1}, {"b", 1}}},
      {"cycle back to the start", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, "b", {{"a", 1}, {"b", 1}, {"c", 1}}},
      {"no alias", {{"b", "c"}}, "a", {{"a", 1}}},
  };
  for (const AliasCase& alias_case : cases) {
    ReferencesCounter counter(CountMap{}, alias_case.import_aliases, TextSet{});
    counter.increase(alias_case.increased);
    EXPECT_EQ(counter.references_counts(), alias_case.expected) << alias_case.title;
    // The counter started empty, so each name in the result was one insertion.
    EXPECT_EQ(counter.new_references_count, alias_case.expected.size()) << alias_case.title;
    // A second call counts each name of the chain once more, and inserts nothing.
    counter.increase(alias_case.increased);
    for (const auto& [name, count] : alias_case.expected) {
      EXPECT_EQ(counter.references_counts().at(name), 2 * count) << alias_case.title << ": " << name;
    }
    EXPECT_EQ(counter.new_references_count, alias_case.expected.size()) << alias_case.title;
  }
}

TEST(ReferencesCounterKeys, MakeKnownInsertsOnceAtZero) {
  // The seeded x shows both rules for a name already present: make_known leaves its count at 2 and
  // does not add it to new_references_count.
  ReferencesCounter counter(CountMap{{"x", 2}}, TextMap{}, TextSet{});
  counter.make_known("x");
  counter.make_known("y");
  counter.make_known("y");
  EXPECT_EQ(counter.references_counts(), (CountMap{{"x", 2}, {"y", 0}}));
  EXPECT_EQ(counter.new_references_count, 1u);
  // Raising a count from 0 inserts nothing.
  counter.increase("y");
  EXPECT_EQ(counter.new_references_count, 1u);
}

TEST_F(ReferencesCounterModule, DefinitionBodyIsOnlyKnownUntilReferenced) {
  ReferencesCounter counter(CountMap{}, TextMap{}, TextSet{});
  fs::path path = write_module("pkg/mod.py", "def f():\n    g()\n");
  ASSERT_TRUE(counter.visit_module("pkg.mod", path));
  // The whole map is compared, so this also proves that nothing else was inserted. Both names are
  // present at 0, which still makes two insertions.
  EXPECT_EQ(counter.references_counts(), (CountMap{{"pkg.mod.f", 0}, {"pkg.mod.g", 0}}));
  EXPECT_EQ(counter.new_references_count, 2u);
}

TEST_F(ReferencesCounterModule, ParseErrorStopsWithCountsUnchanged) {
  ReferencesCounter counter(CountMap{{"pkg.mod.x", 1}}, TextMap{}, TextSet{});
  // The first line is valid and would bring in pkg.mod.f, so the unchanged map below shows that
  // nothing is counted before the whole source has parsed.
  fs::path path = write_module("pkg/mod.py", "f()\ndef (:\n");
  try {
    (void)counter.visit_module("pkg.mod", path);
    FAIL() << "no fatal error";
  } catch (const vorn::FatalError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with(vorn::kUnexpectedErrorPrefix)) << error.what();
  }
  EXPECT_EQ(counter.references_counts(), (CountMap{{"pkg.mod.x", 1}}));
  // The spec is already that of the failing module when the error is thrown.
  EXPECT_EQ(counter.module_spec(), "pkg.mod");
}

// Every place an expression can stand is walked: in a "__main__.py" everything counts,
// so every marker name must come out with a count.
TEST_F(ReferencesCounterModule, WalkReachesEveryExpressionPosition) {
  const std::string source =
      "@dec1(d_arg)\n"
      "def f[T: t_bound = t_default, *Ts = ts_default, **P = p_default](a: a_ann = a_def, /, b=b_def, *c: c_ann,\n"
      "      d: d_ann = d_def, **e: e_ann) -> ret_ann:\n"
      "    return ret_value\n"
      "class C[U: u_bound](base1, metaclass=meta_kw):\n"
      "    attr: attr_ann = attr_value\n"
      "type Alias[V: v_bound] = alias_value\n"
      "x: x_ann = x_value\n"
      "aug += aug_value\n"
      "for for_target in for_iter:\n"
      "    pass\n"
      "else:\n"
      "    else_body\n"
      "while while_test:\n"
      "    break\n"
      "if if_test:\n"
      "    pass\n"
      "elif elif_test:\n"
      "    pass\n"
      "with ctx_expr as ctx_var:\n"
      "    pass\n"
      "match subject:\n"
      "    case pat.value | Cls(kw=other.value) | {key.k: [*_, seq.value]} if guard_expr:\n"
      "        pass\n"
      "try:\n"
      "    pass\n"
      "except exc_type:\n"
      "    pass\n"
      "raise raised from cause\n"
      "assert assert_test, assert_msg\n"
      "del del_target\n"
      "lam = lambda l=lam_default: lam_body\n"
      "comp = [elt for comp_target in comp_iter if comp_if]\n"
      "dcomp = {dk: dv for dt in diter}\n"
      "f'{fstr_value:{fstr_spec}}'\n"
      "t'{tstr_value!r:>{tstr_spec}}'\n"
      "(named := named_value)\n"
      "sub[sub_slice_lower:sub_slice_upper:sub_slice_step]\n"
      "{dict_key: dict_value, **dict_unpack}\n"
      "call(*star_arg, kw=kw_value, **kw_unpack)\n"
      "cond_body if cond_test else cond_else\n"
      "await_target = [(yield yield_value), (yield from yield_from_value)]\n";
  ReferencesCounter counter(CountMap{}, TextMap{}, TextSet{});
  // An await needs an async function around it, so that one marker gets its own definition ahead
  // of the module-level source. The text is only parsed, never run, and markers placed after the
  // raise statement must still be counted.
  fs::path path = write_module("app/__main__.py", "async def g():\n    await awaited\n" + source);
  ASSERT_TRUE(counter.visit_module("app", path));
  // Names looked up directly under the module spec: pat.value, for instance, becomes
  // app.pat.value. Names that resolve inside a function or class scope are checked separately at
  // the end.
  const char* markers[] = {
      "dec1", "d_arg", "t_bound", "t_default", "ts_default", "p_default", "a_ann", "a_def", "b_def", "c_ann",
      "d_ann", "d_def", "e_ann", "ret_ann", "u_bound", "base1", "meta_kw", "v_bound", "alias_value",
      "x_ann", "x_value", "aug", "aug_value", "for_target", "for_iter", "else_body", "while_test", "if_test",
      "elif_test", "ctx_expr", "ctx_var", "subject", "pat.value", "Cls", "other.value", "key.k", "seq.value",
      "guard_expr", "exc_type", "raised", "cause", "assert_test", "assert_msg", "del_target", "lam_default",
      "lam_body", "elt", "comp_target", "comp_iter", "comp_if", "dk", "dv", "dt", "diter", "fstr_value",
      "fstr_spec", "tstr_value", "tstr_spec", "named_value", "sub_slice_lower", "sub_slice_upper",
      "sub_slice_step", "dict_key", "dict_value", "dict_unpack", "call", "star_arg", "kw_value", "kw_unpack",
      "cond_body", "cond_test", "cond_else", "yield_value", "yield_from_value",
  };
  const CountMap counts = counter.references_counts();
  for (const char* marker : markers) {
    // A lookup with find reports a missing marker by name and carries on, where at would throw at
    // the first one. Presence alone is not enough, since a name can be known with a count of 0.
    auto entry = counts.find("app." + std::string(marker));
    EXPECT_TRUE(entry != counts.end() && entry->second > 0) << marker;
  }
  // Inside g, the awaited name is qualified by the function as well.
  EXPECT_GT(counter.references_counts().at("app.g.awaited"), 0u);
  // The class body qualifies its names too, so this value is found under C.
  EXPECT_GT(counter.references_counts().at("app.C.attr_value"), 0u);
}

// What a module's source decides is kept between visits only while the source and the
// target stay: a visit after either changed decides the branches afresh.
TEST_F(ReferencesCounterModule, BranchesAreDecidedAgainWhenTheSourceOrTheTargetChanges) {
  // With target 3.11 the test (3, 11) < (3, 8) is false and only new() may run; with 3.7 it is
  // true and only old() may.
  const std::string guarded =
      "import sys\n"
      "if sys.version_info < (3, 8):\n"
      "    old()\n"
      "else:\n"
      "    new()\n";
  struct Visit {
    const char* title;
    // An empty string sets no target version, so neither branch is ruled out.
    const char* target_python;
    std::string text;
    // Whether this visit must raise the count of pkg.old; false means the count must stay where it
    // was.
    bool counts_old;
    bool counts_new;
  };
  // The order matters, because each row is judged after the ones before it. The second row repeats
  // the first, the next three change only the target, and the last changes only the source.
  const Visit visits[] = {
      {"on 3.11", "3.11", guarded, false, true},
      {"the same again", "3.11", guarded, false, true},
      {"on 3.7", "3.7", guarded, true, false},
      {"on any version", "", guarded, true, true},
      {"on 3.11 again", "3.11", guarded, false, true},
      // The same test of a name that is not sys there: nothing is decided.
      {"another source", "3.11", "import os as sys\nif sys.version_info < (3, 8):\n    old()\nelse:\n    new()\n", true,
       true},
  };
  // One counter visits the module under each setting in turn, each visit walking all
  // of it: in a "__main__.py" every visit counts what may run once more.
  ReferencesCounter counter(CountMap{}, TextMap{}, TextSet{});
  for (const Visit& visit : visits) {
    SCOPED_TRACE(visit.title);
    fs::path path = write_module("pkg/__main__.py", visit.text);
    counter.target_python = visit.target_python;
    // Earlier visits have already added to these counts, so only the rise during this visit tells
    // which branch was walked.
    const uint64_t old_before = counter.count_of("pkg.old");
    const uint64_t new_before = counter.count_of("pkg.new");
    ASSERT_TRUE(counter.visit_module("pkg", path));
    // Comparing two booleans checks both directions: a branch that was ruled out but still counted
    // fails just as a missed one does.
    EXPECT_EQ(counter.count_of("pkg.old") > old_before, visit.counts_old);
    EXPECT_EQ(counter.count_of("pkg.new") > new_before, visit.counts_new);
  }
}
