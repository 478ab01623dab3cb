/*
 * Checks that module paths are compared by their components and not by their spelling, both
 * directly and as part of a map key.
 */
#include <gtest/gtest.h>

#include "common/module_spec/module_location.h"

using vorn::module_spec::FileMap;
using vorn::module_spec::ModuleLocation;
using vorn::module_spec::same_path;

TEST(ModuleLocation, PathsEqualComponentByComponent) {
  struct Case { const char* a; const char* b; bool equal; };
  // Doubled slashes, inner dots and a trailing slash drop out, but a leading dot counts and .. is
  // not resolved.
  const Case cases[] = {
      {"/a/b/c.py", "/a/b/c.py", true},
      {"/a//b/c.py", "/a/b/c.py", true},
      {"/a/./b/c.py", "/a/b/c.py", true},
      {"/a/b/", "/a/b", true},
      {"./a/b", "./a/b", true},
      {"./a/b", "a/b", false},
      {"/a/../b", "/b", false},
      {"/a/b", "a/b", false},
      {"a/b", "a/c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
}

TEST(ModuleLocation, MapKeysUseComponentEquality) {
  FileMap files;
  // Stored under an untidy spelling and found by the plain one; the module name must match too.
  files[ModuleLocation{"pkg", "/x//pkg/./__init__.py"}] = "text";
  EXPECT_EQ(files.count(ModuleLocation{"pkg", "/x/pkg/__init__.py"}), 1u);
  EXPECT_EQ(files.count(ModuleLocation{"other", "/x/pkg/__init__.py"}), 0u);
}
