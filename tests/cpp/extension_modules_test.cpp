/*
 * Checks how compiled extension modules are tied back to Python code: recognising them by file
 * name, finding the source file beside them, and reading names out of their bytes. The last test
 * covers the related rule for strings that name a definition inside a package. The file tests
 * write small fake binaries into a temporary folder, since the readers need only names and bytes,
 * not a loadable library.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bundle/file_collector/extension_modules.h"
#include "treeshake/references_counter/dotted_name_string.h"

namespace fs = std::filesystem;
using vorn::bundle::find_python_twin;
using vorn::bundle::is_extension_module_file;
using vorn::bundle::read_extension_module_names;
using vorn::treeshake::get_definition_named_in_package;

namespace {

// Gives an empty folder, clearing what an interrupted run may have left. Callers pass different
// prefixes, as the seed is the same for all tests of a run, and remove the folder themselves.
fs::path temporary_folder(const char* name) {
  const fs::path root = fs::temp_directory_path() /
                        (std::string(name) + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(root);
  fs::create_directories(root);
  return root;
}

// The stream is a temporary, so the file is flushed and closed before the call returns and can be
// read straight away.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

TEST(ExtensionModules, TheTwinIsTheSourceFileOfTheSameNameBeside) {
  const fs::path root = temporary_folder("vorn_twins_");
  write(root / "md.cpython-313-x86_64-linux-gnu.so", "");
  write(root / "md.py", "");
  write(root / "alone.cpython-313-x86_64-linux-gnu.so", "");
  fs::create_directories(root / "dir.py");
  write(root / "dir.abi3.so", "");
  EXPECT_TRUE(is_extension_module_file(root / "md.cpython-313-x86_64-linux-gnu.so"));
  EXPECT_TRUE(is_extension_module_file(root / "win.cp313-win_amd64.pyd"));
  EXPECT_FALSE(is_extension_module_file(root / "md.py"));
  EXPECT_EQ(find_python_twin(root / "md.cpython-313-x86_64-linux-gnu.so"), root / "md.py");
  EXPECT_EQ(find_python_twin(root / "alone.cpython-313-x86_64-linux-gnu.so"), std::nullopt);
  EXPECT_EQ(find_python_twin(root / "dir.abi3.so"), std::nullopt);  // a folder is no twin
  fs::remove_all(root);
}

TEST(ExtensionModules, TheBinaryGivesItsDottedNamesBelowThePackageAndItsIdentifiers) {
  const fs::path root = temporary_folder("vorn_binary_");
  using namespace std::string_literals;
  // The literals are split because a hex escape takes every hex digit after it: `\x7fELF` would
  // swallow the E. The `s` suffix keeps the embedded NULs, where a plain C string would end at the
  // first one.
  write(root / "x.so", "\x7f" "ELF\0pkg.util\0helper\0helper\0pkg.\0other.mod\0pkg.a.b\x01" "9lives\0"s);
  vorn::bundle::ExtensionModuleNames names = read_extension_module_names(root / "x.so", "pkg");
  // Modules come in order of appearance, not sorted. `pkg.` has no name after the dot and
  // `other.mod` lies outside the package, so neither is listed.
  EXPECT_EQ(names.modules, (std::vector<std::string>{"pkg.util", "pkg.a.b"}));
  // The last component of a module name counts as an identifier too, a repeated `helper` appears
  // once, and `9lives` is dropped for its leading digit.
  EXPECT_EQ(names.identifiers, (std::vector<std::string>{"ELF", "util", "helper", "b"}));
  EXPECT_FALSE(names.opaque);
  EXPECT_TRUE(names.names_package);
  // `pkgx` shares only its first letters with the package, so it does not count as naming it.
  write(root / "other.so", "\0other.mod\0helper\0pkgx\0"s);
  EXPECT_FALSE(read_extension_module_names(root / "other.so", "pkg").names_package);
  write(root / "alone.so", "\0pkg\0helper\0"s);
  EXPECT_TRUE(read_extension_module_names(root / "alone.so", "pkg").names_package);
  // Among several packages shaken, as the collector's text lists them.
  vorn::bundle::ExtensionModuleNames among_several = read_extension_module_names(root / "x.so", "alpha,pkg");
  EXPECT_EQ(among_several.modules, names.modules);
  EXPECT_EQ(among_several.identifiers, names.identifiers);
  EXPECT_TRUE(read_extension_module_names(root / "alone.so", "alpha,pkg").names_package);
  EXPECT_FALSE(read_extension_module_names(root / "other.so", "alpha,pkg").names_package);
  write(root / "cython.so", "\0__pyx_module_is_main_pkg\0"s);
  EXPECT_TRUE(read_extension_module_names(root / "cython.so", "pkg").opaque);
  EXPECT_TRUE(read_extension_module_names(root / "missing.so", "pkg").modules.empty());
  fs::remove_all(root);
}

// One colon may stand in place of a dot and comes out as a dot; an empty result means no match.
// The bare package, a second colon or an empty part gives no match.
TEST(DottedNameString, NamesOfDefinitionsOfThePackage) {
  EXPECT_EQ(get_definition_named_in_package("pkg.plugins.formatting.strike", "pkg"), "pkg.plugins.formatting.strike");
  EXPECT_EQ(get_definition_named_in_package("pkg.plugins.formatting:strike", "pkg"), "pkg.plugins.formatting.strike");
  EXPECT_EQ(get_definition_named_in_package("pkg.mod:Class.method", "pkg"), "pkg.mod.Class.method");
  EXPECT_EQ(get_definition_named_in_package("pkg", "pkg"), "");
  EXPECT_EQ(get_definition_named_in_package("pkgx.mod", "pkg"), "");
  EXPECT_EQ(get_definition_named_in_package("pkg.mod is here", "pkg"), "");
  EXPECT_EQ(get_definition_named_in_package("pkg..mod", "pkg"), "");
  EXPECT_EQ(get_definition_named_in_package("pkg.mod:", "pkg"), "");
  EXPECT_EQ(get_definition_named_in_package("pkg.a:b:c", "pkg"), "");
  EXPECT_EQ(get_definition_named_in_package("pkg.mod", ""), "");
}
