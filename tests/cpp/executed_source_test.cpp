/*
 * Checks two scans of Python source: one passes the dotted names found in raw text to a callback,
 * the other tells whether statements call exec, eval or compile on text that is not a literal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_snippet.h"
#include "treeshake/references_counter/executed_source.h"

using namespace vorn;

namespace {

std::vector<std::string> dotted_names_in(std::string_view text) {
  std::vector<std::string> names;
  // Each view is copied into an owned string, so the list does not depend on how long the views
  // stay valid.
  treeshake::for_each_dotted_name_in(text, [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

// A chain is reported shortest part first, so `self.a1` gives `self` and then `self.a1`. Repeats
// are kept.
TEST(DottedNamesInText, EachChainWithItsLeadingParts) {
  EXPECT_EQ(dotted_names_in("    _compat.ctx."), (std::vector<std::string>{"_compat", "_compat.ctx"}));
  EXPECT_EQ(dotted_names_in("def set(self, x): self.a1 = x2"),
            (std::vector<std::string>{"set", "self", "x", "self", "self.a1", "x2"}));
  // Numbers and the parts of a word after a digit are no names; keywords start none.
  EXPECT_EQ(dotted_names_in("1.5e3 if not x.y else 2x"), (std::vector<std::string>{"x", "x.y"}));
  EXPECT_TRUE(dotted_names_in("").empty());
}

struct SourceCase {
  const char* source;
  bool runs_built_source;
};

class RunsBuiltSource : public testing::TestWithParam<SourceCase> {};

TEST_P(RunsBuiltSource, FindsCallsOfTheBuiltinsOnText) {
  ast::NodeList<ast::Stmt> statements = test::parse_statements(GetParam().source);
  EXPECT_EQ(treeshake::runs_built_source(statements, GetParam().source), GetParam().runs_built_source);
}

// `re.compile` is an attribute of another object and `evaluate` merely starts like `eval`, so
// neither counts.
INSTANTIATE_TEST_SUITE_P(Cases, RunsBuiltSource,
                         testing::Values(SourceCase{"exec(text, {})\n", true},
                                         SourceCase{"def f(t):\n    return eval (t)\n", true},
                                         SourceCase{"code = compile(source=t, filename='x', mode='exec')\n", true},
                                         SourceCase{"exec('x = 1')\n", false},
                                         SourceCase{"re.compile(t)\nevaluate(t)\nexecute(t)\n", false},
                                         SourceCase{"x = 'exec(t)'\n", false}));

}  // namespace
