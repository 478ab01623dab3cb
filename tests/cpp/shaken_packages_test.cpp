/*
 * Checks, over a table of comma-separated package lists and dotted names, how many leading
 * characters of a name belong to a listed package, and when a list counts as empty.
 */
#include "bundle/file_collector/shaken_packages.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vorn::bundle {
namespace {

struct PrefixCase {
  std::string_view packages;
  std::string_view name;
  // Length of the matching package plus its dot: "pkg" against "pkg.mod" gives 3 + 1 = 4. With
  // "pkg,pkg.sub" the outer package wins, so "pkg.sub.mod" gives 4, not 8.
  size_t prefix_length;
};

TEST(ShakenPackages, PrefixLengthOfTheOutermostPackageANameLiesBelow) {
  const PrefixCase cases[] = {
      {"pkg", "pkg.mod", 4},
      {"pkg", "pkg.", 4},
      {"pkg", "pkg", 0},
      {"pkg", "pkgx.mod", 0},
      {"pkg", "other.pkg.mod", 0},
      {"pkg.sub", "pkg.sub.mod", 8},
      {"pkg.sub", "pkg.other", 0},
      {"pkg,pkg.sub", "pkg.sub.mod", 4},
      {"rich,click,pygments", "pygments.lexers.python", 9},
      {"rich,click,pygments", "click.core", 6},
      {"rich,click,pygments", "markdown_it.main", 0},
      {"a,,b,", "b.x", 2},
      {"", "pkg.mod", 0},
      {"pkg", "no dots here", 0},
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(ShakenPackages(c.packages).prefix_length(c.name), c.prefix_length) << c.packages << " " << c.name;
  }
}

TEST(ShakenPackages, EmptyWithoutNames) {
  EXPECT_TRUE(ShakenPackages("").empty());
  EXPECT_TRUE(ShakenPackages(",").empty());
  EXPECT_FALSE(ShakenPackages("pkg").empty());
}

}  // namespace
}  // namespace vorn::bundle
