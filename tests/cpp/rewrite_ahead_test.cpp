#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ast/parse_ahead.h"
#include "common/module_spec/module_location.h"
#include "treeshake/nodes_remover/module_rewrite.h"
#include "treeshake/nodes_remover/rewrite_ahead.h"

namespace fs = std::filesystem;
using vorn::module_spec::ModuleLocation;
using vorn::treeshake::RemovalCounts;
using vorn::treeshake::RewriteAhead;
using vorn::treeshake::RewrittenModule;

namespace {

// The host package's own modules, each under a spec of its own, with counts that keep
// some of their names and drop the rest.
std::vector<ModuleLocation> host_modules() {
  std::vector<ModuleLocation> modules;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VORN_SOURCE_DIR) / "python" / "vorn")) {
    if (entry.is_regular_file() && entry.path().extension() == ".py") {
      modules.push_back(ModuleLocation{"vorn." + entry.path().stem().string(), entry.path()});
    }
  }
  return modules;
}

RemovalCounts counts_keeping_every_other_module(const std::vector<ModuleLocation>& modules) {
  RemovalCounts counts;
  for (size_t i = 0; i < modules.size(); i += 2) counts.own[modules[i].name] = 1;
  for (const char* name : {"main", "shake", "ShakeError", "copy_tree", "Path", "os", "sys", "re"}) {
    for (const ModuleLocation& module : modules) counts.own[module.name + "." + name] = 1;
  }
  return counts;
}

RewrittenModule rewritten_here(const RemovalCounts& counts, const ModuleLocation& module,
                               vorn::treeshake::RemovalLayout layout = {}) {
  vorn::ast::PreparedModule prepared = vorn::ast::prepare_module(module.path);
  return vorn::treeshake::rewrite_module(counts, module.name, module.path, prepared.parsed->value(),
                                         prepared.source.value(), layout);
}

}  // namespace

// With any number of workers, each module comes out in its turn as the calling thread
// would rewrite it: the same text, the same statements removed.
TEST(RewriteAhead, RewritesEachModuleAsTheCallingThreadWould) {
  const std::vector<ModuleLocation> modules = host_modules();
  ASSERT_GT(modules.size(), 10u);
  const RemovalCounts counts = counts_keeping_every_other_module(modules);
  std::vector<RewrittenModule> expected;
  for (const ModuleLocation& module : modules) expected.push_back(rewritten_here(counts, module));
  size_t removed = 0;
  for (const RewrittenModule& module : expected) removed += module.statements_removed;
  ASSERT_GT(removed, 0u);
  for (size_t workers : {size_t{1}, size_t{2}, size_t{8}}) {
    RewriteAhead ahead(counts, modules, workers);
    for (size_t i = 0; i < modules.size(); ++i) {
      std::optional<RewrittenModule> module = ahead.take(modules[i].name, modules[i].path);
      ASSERT_TRUE(module.has_value()) << modules[i].path;
      EXPECT_EQ(module->source, expected[i].source) << modules[i].path << " with " << workers << " workers";
      EXPECT_EQ(module->statements_removed, expected[i].statements_removed);
      EXPECT_EQ(module->written_as.header, expected[i].written_as.header);
    }
    EXPECT_TRUE(ahead.ended());
  }
}

// The same in the preserved layout, with line numbers kept or not: the workers cut the
// same text out as the calling thread.
TEST(RewriteAhead, PreservesEachModuleAsTheCallingThreadWould) {
  using vorn::treeshake::Layout;
  const std::vector<ModuleLocation> modules = host_modules();
  const RemovalCounts counts = counts_keeping_every_other_module(modules);
  for (bool keep_line_numbers : {false, true}) {
    const vorn::treeshake::RemovalLayout layout{Layout::Preserve, keep_line_numbers, {}};
    RewriteAhead ahead(counts, modules, 4, layout);
    size_t cut = 0;
    for (const ModuleLocation& module : modules) {
      RewrittenModule expected = rewritten_here(counts, module, layout);
      std::optional<RewrittenModule> taken = ahead.take(module.name, module.path);
      ASSERT_TRUE(taken.has_value()) << module.path;
      EXPECT_EQ(taken->source, expected.source) << module.path;
      EXPECT_EQ(taken->unchanged, expected.unchanged) << module.path;
      EXPECT_FALSE(taken->regenerated) << module.path;
      if (taken->source) ++cut;
    }
    EXPECT_GT(cut, 0u);
    EXPECT_TRUE(ahead.ended());
  }
}

// A module asked for under another spec than it was rewritten under, or out of order,
// stops the rewriting ahead: nothing more comes out.
TEST(RewriteAhead, StopsAtAnotherSpecOrAnotherModule) {
  const std::vector<ModuleLocation> modules = host_modules();
  const RemovalCounts counts = counts_keeping_every_other_module(modules);
  RewriteAhead renamed(counts, modules, 2);
  EXPECT_FALSE(renamed.take("other.name", modules[0].path).has_value());
  EXPECT_TRUE(renamed.ended());
  EXPECT_FALSE(renamed.take(modules[1].name, modules[1].path).has_value());
  RewriteAhead skipped(counts, modules, 2);
  ASSERT_TRUE(skipped.take(modules[0].name, modules[0].path).has_value());
  EXPECT_FALSE(skipped.take(modules[2].name, modules[2].path).has_value());
  EXPECT_FALSE(skipped.take(modules[1].name, modules[1].path).has_value());
}
