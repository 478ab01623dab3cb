/*
 * Table-driven checks of the steps that turn a computed import name into modules: taking the
 * literal text an expression starts with, resolving a relative name against a package, testing for
 * a dotted name, and listing the specs below a package folder. The first group parses each snippet
 * into an expression, the next two work on plain strings, and the last builds a real folder tree
 * and removes it afterwards. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bundle/file_collector/computed_module_name.h"
#include "bundle/file_collector/submodule_specs.h"
#include "parse_snippet.h"

using vorn::bundle::find_submodule_specs;
using vorn::bundle::get_leading_text;
using vorn::bundle::is_dotted_name;
using vorn::bundle::resolve_relative_name;
using vorn::test::parse_expression;

// `complete` holds only when the literal text is the whole name. Text after the first unknown part
// is dropped: `"pkg." + name + ".x"` gives `pkg.`, not complete. Doubled braces in an f-string
// count as one literal brace.
TEST(LeadingText, LiteralTextAtTheStartOfAComputedName) {
  struct Case { const char* source; const char* text; bool complete; };
  const Case cases[] = {
      {R"("pkg.mod")", "pkg.mod", true},
      {R"("pkg." "mod")", "pkg.mod", true},
      {R"("pkg.readers." + name)", "pkg.readers.", false},
      {R"("pkg." + "readers." + name)", "pkg.readers.", false},
      {R"("pkg." + "mod")", "pkg.mod", true},
      {R"("pkg." + name + ".x")", "pkg.", false},
      {R"(name + ".x")", "", false},
      {R"(f"pkg.readers.{name}")", "pkg.readers.", false},
      {R"(f"pkg." f"readers.{name}.x")", "pkg.readers.", false},
      {R"("pkg." f"{name}")", "pkg.", false},
      {R"(f"pkg.mod")", "pkg.mod", true},
      {R"(f"{{pkg}}.{name}")", "{pkg}.", false},
      {R"(t"pkg.styles.{name}")", "pkg.styles.", false},
      {R"("pkg.styles.%s" % name)", "pkg.styles.", false},
      {R"("pkg.%s.x" % (a,))", "pkg.", false},
      {R"("pkg.writers.{}".format(name))", "pkg.writers.", false},
      {R"("pkg.{0}.{1}".format(a, b))", "pkg.", false},
      {R"(prefix.format(name))", "", false},
      {R"(name % "x")", "", false},
      {R"(TABLE[name])", "", false},
      {R"(name)", "", false},
  };
  for (const Case& c : cases) {
    vorn::ast::Expr expr = parse_expression(c.source);
    vorn::bundle::LeadingText leading = get_leading_text(expr);
    EXPECT_EQ(leading.text, c.text) << c.source;
    EXPECT_EQ(leading.complete, c.complete) << c.source;
  }
}

TEST(ResolveRelativeName, AsImportlibResolvesIt) {
  // Level 1 stands for the package itself and each further level drops one trailing component:
  // from `pkg.sub`, level 2 leaves `pkg`, while level 3 has nothing left and gives nullopt.
  struct Case { const char* name; size_t level; const char* package; std::optional<std::string> absolute; };
  const Case cases[] = {
      {"x", 1, "pkg.sub", "pkg.sub.x"},
      {"x", 2, "pkg.sub", "pkg.x"},
      {"", 1, "pkg.sub", "pkg.sub"},
      {"", 2, "pkg.sub", "pkg"},
      {"x", 3, "pkg.sub", std::nullopt},
      {"x", 1, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_relative_name(c.name, c.level, c.package), c.absolute) << c.name << " " << c.level;
  }
}

TEST(IsDottedName, IdentifiersJoinedBySingleDots) {
  EXPECT_TRUE(is_dotted_name("pkg"));
  EXPECT_TRUE(is_dotted_name("pkg.readers.a"));
  EXPECT_FALSE(is_dotted_name(""));
  EXPECT_FALSE(is_dotted_name("pkg."));
  EXPECT_FALSE(is_dotted_name(".pkg"));
  EXPECT_FALSE(is_dotted_name("pkg..a"));
  EXPECT_FALSE(is_dotted_name("pkg.a b"));
  EXPECT_FALSE(is_dotted_name("pkg.1a"));
}

TEST(SubmoduleSpecs, EveryModuleFileAndFolderBelowAPackageInSortedOrder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vorn_submodules_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(root);
  // `portion` has no `__init__.py` and is listed all the same. `bad-folder` is left out with its
  // contents, yet the file `not-a-name.py` is kept, so the identifier rule differs between folders
  // and files.
  for (const char* relative :
       {"__init__.py", "b.py", "a.cpython-313-x86_64-linux-gnu.so", "c.pyc", "data.txt", "not-a-name.py",
        "__pycache__/b.cpython-313.pyc", "sub/__init__.py", "sub/z.py", "portion/y.py", "bad-folder/w.py"}) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << "";
  }
  EXPECT_EQ(find_submodule_specs("pkg", root),
            (std::vector<std::string>{"pkg.a", "pkg.b", "pkg.c", "pkg.not-a-name", "pkg.portion", "pkg.portion.y",
                                      "pkg.sub", "pkg.sub.z"}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_EQ(find_submodule_specs("pkg", root / "missing"), std::vector<std::string>{});
  fs::remove_all(root);
}
