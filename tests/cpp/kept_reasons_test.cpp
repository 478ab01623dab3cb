/*
 * Notes names in a KeptReasons and asks it back where and by which rule each was kept. A note
 * takes its place from the module opened by begin_module and closed by end_module, so the order of
 * those calls decides what reason_for reports. After rebind an entry's name is a view of the
 * caller's key, so that key's storage has to outlive the entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "treeshake/references_counter/kept_reasons.h"

using vorn::treeshake::KeptReasons;
using vorn::treeshake::KeptRule;

TEST(KeptReasons, LinesEndAsPythonsDo) {
  const std::string text = "a\nb\r\nc\rd\n\ne";
  struct Case {
    size_t offset;
    uint32_t line;
  };
  const Case cases[] = {{0, 1}, {2, 2}, {3, 2}, {5, 3}, {7, 4}, {9, 5}, {10, 6}};
  KeptReasons reasons;
  const std::filesystem::path path = "pkg/mod.py";
  reasons.begin_module("pkg.mod", path, text);
  std::vector<std::string> names;
  // Every name is built before the first is noted, as a growing vector may move the characters of
  // its strings.
  for (const Case& line_case : cases) names.push_back("pkg.mod.n" + std::to_string(line_case.offset));
  for (size_t index = 0; index < names.size(); ++index) {
    reasons.note(names[index], cases[index].offset, "", KeptRule::kNameRead);
  }
  reasons.end_module();
  for (size_t index = 0; index < names.size(); ++index) {
    std::optional<KeptReasons::Reason> reason = reasons.reason_for(names[index]);
    ASSERT_TRUE(reason) << names[index];
    EXPECT_EQ(reason->line, cases[index].line) << "offset " << cases[index].offset;
    EXPECT_EQ(reason->module, "pkg.mod");
    EXPECT_EQ(*reason->path, path);
  }
}

TEST(KeptReasons, KeepsScopesAndNotesWithoutAPlace) {
  KeptReasons reasons;
  const std::string text = "def f():\n    g()\n";
  const std::filesystem::path path = "pkg/mod.py";
  const std::string in_function = "pkg.mod.g";
  const std::string outside = "pkg.mod.h";
  const std::string after_visit = "pkg.other.x";
  reasons.begin_module("pkg.mod", path, text);
  reasons.note(in_function, 13, "f", KeptRule::kCall);
  reasons.note(outside, std::nullopt, "", KeptRule::kImportWithEffects);
  reasons.end_module();
  // With no module open, offset 0 gives no line: this note reads back like the one with nullopt.
  reasons.note(after_visit, 0, "", KeptRule::kAttributeOfEveryModule);

  auto in_f = reasons.reason_for(in_function);
  ASSERT_TRUE(in_f);
  EXPECT_EQ(in_f->scope, "f");
  EXPECT_EQ(in_f->line, 2u);
  EXPECT_EQ(vorn::treeshake::kept_rule_name(in_f->rule), "call");
  for (const std::string* name : {&outside, &after_visit}) {
    auto reason = reasons.reason_for(*name);
    ASSERT_TRUE(reason) << *name;
    EXPECT_EQ(reason->path, nullptr);
    EXPECT_EQ(reason->line, 0u);
    EXPECT_TRUE(reason->module.empty());
  }
  EXPECT_FALSE(reasons.reason_for("pkg.mod.f"));
}

TEST(KeptReasons, RebindKeepsTheNamesStillFound) {
  KeptReasons reasons;
  std::vector<std::string> keys = {"a.x", "a.y", "a.z"};
  for (const std::string& key : keys) reasons.note(key, std::nullopt, "", KeptRule::kNameRead);
  const std::vector<std::string> names = reasons.names();
  ASSERT_EQ(names, keys);
  // The old keys go; the new map holds a.x and a.z only.
  const std::vector<std::string> new_keys = {"a.x", "a.z"};
  // The noted strings end here; names has its own copies, which rebind looks up.
  keys.clear();
  reasons.rebind(names, [&](std::string_view name) -> std::optional<std::string_view> {
    // Taken by reference: a view of a loop copy would dangle and fail the address check below.
    for (const std::string& key : new_keys) {
      if (key == name) return std::string_view(key);
    }
    return std::nullopt;
  });
  EXPECT_EQ(reasons.size(), 2u);
  EXPECT_TRUE(reasons.reason_for("a.x"));
  EXPECT_FALSE(reasons.reason_for("a.y"));
  EXPECT_TRUE(reasons.reason_for("a.z"));
  EXPECT_EQ(reasons.all().front().name.data(), new_keys.front().data());
}
