/*
 * Tests two functions that work on dotted module specs: one decides whether a spec belongs to the
 * standard library, the other gives a spec's parent package. Tables of literal cases cover the
 * edges of both. Between them, one test rebuilds the expected name table from a data file and
 * holds the table and the lookup against it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "common/module_spec/get_parent_package.h"
#include "common/module_spec/is_in_std_lib.h"
#include "common/module_spec/stdlib_module_names.h"

using vorn::module_spec::get_parent_package;
using vorn::module_spec::is_in_std_lib;
using vorn::module_spec::stdlib_module_names;

TEST(IsInStdLib, DecidesByFirstComponent) {
  struct Case { const char* spec; bool in_std_lib; };
  // Only the text before the first dot counts, and it must match exactly: `xml.etree.ElementTree`
  // passes through `xml`, while `.os` has an empty first component and `foo.os` starts with a
  // foreign one. `__future__` is expected here although the next test takes it out of the table,
  // so the lookup has to accept it apart from the table.
  const Case cases[] = {
      {"os", true},
      {"os.path", true},
      {"xml.etree.ElementTree", true},
      {"__future__", true},
      {"__future__.annotations", true},
      {"xxsubtype", true},
      {"_testcapi", true},
      {"__phello__.spam", true},
      {"zoneinfo", true},
      {"tomllib", true},
      {"sys", true},
      {"", false},
      {".", false},
      {".os", false},
      {"foo.os", false},
      {"oss", false},
      {"o", false},
      {"OS", false},
      {"os ", false},
      {"_collections_abc", false},
      {"_threading_local", false},
      {"_frozen_importlib_external", false},
      {"typing_extensions", false},
      {"six", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_in_std_lib(c.spec), c.in_std_lib) << '"' << c.spec << '"';
  }
}

// The table is the data file minus the modules a package may ship itself, plus the
// test modules CPython builds without listing them.
TEST(IsInStdLib, TableFollowsDataFile) {
  std::ifstream file("/work/shared/data/python314_stdlib_module_names.txt");
  // Without the data file the test is skipped, not failed, and nothing below runs.
  if (!file) GTEST_SKIP() << "data file not present";
  std::set<std::string> expected;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) expected.insert(line);
  }
  for (const char* removed : {"__future__", "_android_support", "_collections_abc", "_frozen_importlib",
                              "_frozen_importlib_external", "_multiprocessing", "_opcode_metadata",
                              "_posixsubprocess", "_remote_debugging", "_threading_local"}) {
    // A count of 1 proves the data file still lists the name, so an outdated removal fails here.
    ASSERT_EQ(expected.erase(removed), 1u) << removed;
  }
  for (const char* added : {"__hello__", "__hello_alias__", "__hello_only__", "__phello__", "_ctypes_test",
                            "_testbuffer", "_testcapi", "_testclinic", "_testconsole", "_testmultiphase",
                            "_xxtestfuzz", "xxlimited", "xxlimited_35", "xxsubtype"}) {
    // `second` is false if the data file already has the name, which shows an addition that is no
    // longer needed.
    ASSERT_TRUE(expected.insert(added).second) << added;
  }
  auto names = stdlib_module_names();
  // Order is checked on the table itself, since the set built below sorts its input.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  for (const std::string& name : expected) EXPECT_TRUE(is_in_std_lib(name)) << name;
}

TEST(GetParentPackage, DropsLastComponent) {
  struct Case { const char* spec; const char* parent; };
  // The cut is at the last dot, so `a..b` gives `a.` and `.a` gives an empty parent. A spec
  // without a dot is its own parent.
  const Case cases[] = {
      {"pkg", "pkg"},
      {"pkg.mod", "pkg"},
      {"a.b.c", "a.b"},
      {"", ""},
      {".a", ""},
      {"a.", "a"},
      {"a..b", "a."},
      {".", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_parent_package(c.spec), c.parent) << '"' << c.spec << '"';
  }
}
