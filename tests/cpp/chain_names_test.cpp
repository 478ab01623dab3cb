// The links of a long chain of attributes and calls share their names: found once for
// the outermost link, read in place by every link, and counted as if each link's names
// had been counted one by one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/ast/children/walk_children.h"
#include "common/ast/providers/fully_qualified_name_provider/fully_qualified_name_provider.h"
#include "parse_snippet.h"
#include "treeshake/references_counter/references_counter.h"

namespace fs = std::filesystem;
using vorn::CountMap;
using vorn::TextMap;
using vorn::TextSet;
using vorn::ast::Expr;
using vorn::ast::FullyQualifiedNameProvider;
using vorn::ast::NameList;
using vorn::ast::SharedNames;
using vorn::ast::Stmt;
using vorn::test::parse_expression;

namespace {

std::string chain_of_calls(int links) {
  std::string source = "a";
  for (int i = 0; i < links; ++i) source += ".b" + std::to_string(i % 7) + "()";
  return source;
}

// Every expression of a tree, outermost first, as a walk meets them.
class Expressions final : public vorn::ast::ChildrenVisitor {
 public:
  void visit_stmt(const Stmt& stmt) override { vorn::ast::walk_stmt_children(stmt, *this); }
  void visit_expr(const Expr& expr) override {
    all.push_back(&expr);
    vorn::ast::walk_expr_children(expr, *this);
  }
  std::vector<const Expr*> all;
};

std::vector<std::string> texts(const vorn::ast::NameListSlice& names) {
  std::vector<std::string> out;
  for (size_t i = 0; i < names.size(); ++i) out.emplace_back(names[i]);
  return out;
}

}  // namespace

TEST(ChainNames, EveryLinkReadsItsOwnNamesInTheOutermostLinksList) {
  const Expr chain = parse_expression(chain_of_calls(300));
  Expressions expressions;
  expressions.visit_expr(chain);
  FullyQualifiedNameProvider provider("pkg.mod", "pkg/mod.py");
  std::set<const NameList*> lists;
  size_t shared_links = 0;
  for (const Expr* expr : expressions.all) {
    NameList scratch;
    std::optional<SharedNames> shared = provider.append_or_share_expr_fully_qualified_names(*expr, scratch);
    // Each link's names as a provider that never saw the rest of the chain finds them.
    const std::vector<std::string> alone = FullyQualifiedNameProvider("pkg.mod", "pkg/mod.py").get_expr_fully_qualified_name(*expr);
    if (!shared) {
      EXPECT_EQ(scratch.to_vector(), alone);
      continue;
    }
    ++shared_links;
    EXPECT_EQ(shared->starts_chain, expr == &chain);
    EXPECT_EQ(shared->names.first(), 0u);
    EXPECT_EQ(texts(shared->names), alone);
    EXPECT_TRUE(scratch.empty());
    lists.insert(&shared->names.list());
  }
  // The 291 links past doubling, attributes and calls, a few below it; but only two lists
  // are kept, one per way of resolving (in the scope and as written, or as written).
  EXPECT_GT(shared_links, 580u);
  EXPECT_EQ(lists.size(), 2u);
  provider.release_chain(chain);
  NameList scratch;
  EXPECT_TRUE(provider.append_or_share_expr_fully_qualified_names(chain, scratch)->starts_chain);
}

TEST(ChainNames, ChangingTheScopeOrBindingsForgetsTheChain) {
  const Expr chain = parse_expression(chain_of_calls(40));
  FullyQualifiedNameProvider provider("pkg.mod", "pkg/mod.py");
  NameList scratch;
  ASSERT_TRUE(provider.append_or_share_expr_fully_qualified_names(chain, scratch)->starts_chain);
  EXPECT_FALSE(provider.append_or_share_expr_fully_qualified_names(chain, scratch)->starts_chain);
  // `import x as a` makes every name of the chain an attribute of x.
  provider.visit_stmt(vorn::test::parse_statement("import x as a"));
  std::optional<SharedNames> rebound = provider.append_or_share_expr_fully_qualified_names(chain, scratch);
  ASSERT_TRUE(rebound->starts_chain);
  EXPECT_EQ(rebound->names[0], "x");
}

namespace {

class ChainCounting : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vorn_chain_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
    fs::create_directories(root_ / "pkg");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

}  // namespace

// The counts of a chain's names are those of counting every link's names one by one.
TEST_P(ChainCounting, CountsAsEveryLinkOnItsOwn) {
  const bool names_found_ahead = GetParam();
  const std::string chain = chain_of_calls(60) + "[k].c(" + chain_of_calls(30) + ")" + ".d" + chain_of_calls(20).substr(1);
  const fs::path path = root_ / "pkg/mod.py";
  std::ofstream(path) << "import os as a\ndef f():\n    return " << chain << "\n";

  vorn::treeshake::ReferencesCounter counter(CountMap{{"pkg.mod.f", 1}}, TextMap{{"os.b0", "os.path"}}, TextSet{});
  if (names_found_ahead) counter.read_ahead_modules({{"pkg.mod", path}});
  ASSERT_TRUE(counter.visit_module("pkg.mod", path));

  // The body of f is counted: every expression of the returned chain once, each with
  // the names a provider that never saw the rest of the chain finds for it.
  const Stmt import = vorn::test::parse_statement("import os as a");
  const Stmt function = vorn::test::parse_statement("def f():\n    return " + chain + "\n");
  Expressions expressions;
  expressions.visit_stmt(function);
  CountMap expected;
  for (const Expr* expr : expressions.all) {
    FullyQualifiedNameProvider alone("pkg.mod", path);
    alone.visit_stmt(import);
    vorn::ast::FullyQualifiedNameProviderScope scope = alone.enter_scope(function);
    for (const std::string& name : alone.get_expr_fully_qualified_name(*expr)) {
      ++expected[name];
      if (name == "os.b0") ++expected["os.path"];
    }
  }
  ASSERT_GT(expected.size(), 100u);
  for (const auto& [name, count] : expected) EXPECT_EQ(counter.count_of(name), count) << name;
}

INSTANTIATE_TEST_SUITE_P(NamesFoundAheadOrNot, ChainCounting, ::testing::Bool());
