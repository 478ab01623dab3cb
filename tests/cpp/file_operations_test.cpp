/*
 * Checks the file helpers against a real directory on disk, with no mocks. The fixture gives each
 * test its own empty directory and deletes it afterwards. Helpers return either a value or an
 * error, so tests check success before reading a value they depend on, and compare failures by
 * kind or by system message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/files/file_operations.h"

namespace fs = std::filesystem;
using vorn::IoErrorKind;
namespace files = vorn::files;

namespace {

class FileOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests running in parallel out of each other's
    // directories.
    root_ = fs::temp_directory_path() / ("vorn_files_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left, so entry counts start
    // from nothing.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write_bytes(const fs::path& path, const std::string& bytes) {
    // The stream is flushed and closed when it goes out of scope, so the bytes are on disk before
    // the caller reads them.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

  fs::path root_;
};

}  // namespace

TEST_F(FileOperations, WriteThenReadGivesTheBytes) {
  const fs::path path = root_ / "mod.py";
  ASSERT_TRUE(files::write_file(path, "x = 'caf\xC3\xA9'\r\n"));
  auto text = files::read_file(path);
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "x = 'caf\xC3\xA9'\r\n");
  // Writing again leaves only the new text, shorter or empty.
  ASSERT_TRUE(files::write_file(path, "y"));
  EXPECT_EQ(files::read_file(path).value(), "y");
  ASSERT_TRUE(files::write_file(path, ""));
  EXPECT_EQ(files::read_file(path).value(), "");
  // Bytes that are not UTF-8 come back as they are: decoding is the reader's business.
  write_bytes(path, std::string("x = '\xE9'\0\n", 10));
  // The explicit length carries the string past its embedded NUL, where a plain literal would stop
  // after 7 bytes.
  EXPECT_EQ(files::read_file(path).value(), std::string("x = '\xE9'\0\n", 10));
}

TEST_F(FileOperations, ReadFailures) {
  write_bytes(root_ / "plain.py", "x = 1\n");
  struct Case {
    fs::path path;
    IoErrorKind kind;
    const char* text;
  };
  // The messages hold Linux errno numbers, and 39 further down is likewise Linux's.
  const Case cases[] = {
      {root_ / "missing.py", IoErrorKind::not_found, "No such file or directory (os error 2)"},
      {root_, IoErrorKind::is_a_directory, "Is a directory (os error 21)"},
      {root_ / "plain.py" / "x.py", IoErrorKind::not_a_directory, "Not a directory (os error 20)"},
      {fs::path(std::string("plain.py\0x", 10)), IoErrorKind::other, "file name contained an unexpected NUL byte"},
  };
  for (const Case& c : cases) {
    auto text = files::read_file(c.path);
    ASSERT_FALSE(text) << c.path;
    EXPECT_EQ(text.error().kind(), c.kind) << c.path;
    EXPECT_EQ(text.error().text(), c.text) << c.path;
  }
}

TEST_F(FileOperations, CountDeleteAndRemove) {
  const fs::path package = root_ / "pkg";
  fs::create_directories(package / "sub");
  write_bytes(package / "__init__.py", "");
  write_bytes(package / ".hidden", "");
  // The three are sub, __init__.py and .hidden: dot files and subdirectories count, "." and ".."
  // do not.
  EXPECT_EQ(files::count_directory_entries(package).value(), 3u);

  ASSERT_TRUE(files::delete_file(package / "__init__.py"));
  EXPECT_EQ(files::delete_file(package / "__init__.py").error().kind(), IoErrorKind::not_found);
  ASSERT_TRUE(files::delete_file(package / ".hidden"));

  // Only the empty sub is left, which is enough to refuse: removal is not recursive.
  EXPECT_EQ(files::remove_directory(package).error().text(), "Directory not empty (os error 39)");
  ASSERT_TRUE(files::remove_directory(package / "sub"));
  EXPECT_EQ(files::count_directory_entries(package).value(), 0u);
  ASSERT_TRUE(files::remove_directory(package));
  EXPECT_FALSE(fs::exists(package));

  EXPECT_EQ(files::count_directory_entries(package).error().kind(), IoErrorKind::not_found);
  // The empty path is no directory.
  EXPECT_EQ(files::count_directory_entries("").error().kind(), IoErrorKind::not_found);
}
