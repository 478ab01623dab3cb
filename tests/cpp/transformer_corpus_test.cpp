// Walks with every hook at its default over real code: every file of the interpreter's
// standard library that parses, and the deepest trees the parser accepts.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/ast/parser/parser.h"
#include "transformer_test_support.h"

namespace vorn::ast::testing {
namespace {

namespace fs = std::filesystem;

// The standard library of an installed CPython: pyenv's 3.13.0 first, then any other.
std::optional<fs::path> find_stdlib_corpus() {
  // The order here is the order of preference, since the first candidate that passes the check
  // below is returned.
  std::vector<fs::path> candidates;
  std::error_code error;
  if (const char* home = std::getenv("HOME")) {
    fs::path versions = fs::path(home) / ".pyenv" / "versions";
    candidates.push_back(versions / "3.13.0" / "lib" / "python3.13");
    // With the error code a directory that cannot be opened gives an empty loop instead of an
    // exception, so a missing versions directory is just skipped.
    for (const auto& version : fs::directory_iterator(versions, error)) {
      for (const auto& lib : fs::directory_iterator(version.path() / "lib", error)) candidates.push_back(lib.path());
    }
  }
  for (const auto& lib : fs::directory_iterator("/usr/lib", error)) candidates.push_back(lib.path());
  for (const auto& candidate : candidates) {
    // Asking for os.py rules out entries whose name starts with python3 but which hold no standard
    // library.
    if (candidate.filename().string().starts_with("python3") && fs::exists(candidate / "os.py", error)) return candidate;
  }
  return std::nullopt;
}

std::string read_text(const fs::path& path) {
  // Binary mode hands the parser the bytes as stored, carriage returns included. A file that
  // cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

TEST(TransformerCorpus, IdentityWalkOfEveryStdlibFileGivesBackItsTree) {
  std::optional<fs::path> corpus = find_stdlib_corpus();
  if (!corpus) GTEST_SKIP() << "no CPython standard library found under ~/.pyenv/versions or /usr/lib; corpus walk skipped";

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(*corpus, fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".py") files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes the reported files come in the same
  // order on each run.
  std::sort(files.begin(), files.end());

  size_t walked = 0;
  size_t differing = 0;
  for (const auto& path : files) {
    auto parsed = parse_python_source(read_text(path));
    if (!parsed) continue;  // a file written to fail parsing (test data)
    const NodeList<Stmt>& module = parsed.value();
    IdentityTransformer identity;
    // The count goes up only when the trees differ, because && stops early. The first five are
    // reported by path and later ones are only counted.
    if (walk_body(identity, module) != module && ++differing <= 5) ADD_FAILURE() << "walk changed " << path;
    ++walked;
  }
  EXPECT_EQ(differing, 0u);
  // Keeps the test from passing when hardly anything was parsed. With 15 files the bound is 13, so
  // at least 14 must be walked.
  EXPECT_GT(walked, files.size() * 9 / 10) << "in " << *corpus;
}

// The largest `n` for which `make(n)` still parses.
template <class Make>
size_t deepest_accepted(Make make) {
  // Binary search between a size taken to parse and one taken to fail; neither end is tried
  // itself, and acceptance must not come back as n grows. With a limit of 5 and an upper end of 8
  // it tries 4, 6 and 5, then returns 5.
  size_t accepted = 0;
  size_t rejected = 2 * kMaxNestingDepth;
  while (rejected - accepted > 1) {
    size_t middle = (accepted + rejected) / 2;
    (parse_python_source(make(middle)) ? accepted : rejected) = middle;
  }
  return accepted;
}

// `before`, then `piece` n times, then `after`.
std::string repeated(std::string_view before, std::string_view piece, size_t n, std::string_view after) {
  std::string result(before);
  for (size_t i = 0; i < n; ++i) result += piece;
  result += after;
  return result;
}

TEST(TransformerCorpus, DeepestAcceptedTreesWalkOnAThreadOfDefaultStackSize) {
  using Make = std::string (*)(size_t);
  const Make shapes[] = {
      [](size_t n) { return repeated("a", " + a", n, ""); },
      [](size_t n) { return repeated("", "-", n, "a"); },
      [](size_t n) { return repeated("", "not ", n, "a"); },
      [](size_t n) { return repeated("", "lambda: ", n, "a"); },
      [](size_t n) { return repeated("", "a if c else ", n, "a"); },
      [](size_t n) { return repeated("", "a ** ", n, "a"); },
      [](size_t n) { return repeated("a", ".b", n, ""); },
      [](size_t n) { return repeated("f", "(x)", n, ""); },
      [](size_t n) { return repeated("a", "[0]", n, ""); },
      [](size_t n) {
        std::string text;
        // Each `if` is indented one space more than the last, so n = 2 gives "if a:", " if a:" and
        // "  pass".
        for (size_t i = 0; i < n; ++i) text.append(i, ' ').append("if a:\n");
        return text.append(n, ' ').append("pass\n");
      },
  };
  for (Make make : shapes) {
    size_t depth = deepest_accepted(make);
    // Zero would mean that even one level was refused, and the walk below would then test no
    // nesting.
    ASSERT_GT(depth, 0u) << make(1);
    auto parsed = parse_python_source(make(depth));
    ASSERT_TRUE(parsed) << make(1);
    bool equal = false;
    // Parsing is done before this thread starts. std::thread has no way to set a stack size, so
    // the walk and the comparison run on the platform's default.
    std::thread walker([&] {
      IdentityTransformer identity;
      equal = walk_body(identity, parsed.value()) == parsed.value();
    });
    // The thread writes to equal by reference, so it must finish before the value is read.
    walker.join();
    EXPECT_TRUE(equal) << make(1) << " at depth " << depth;
  }
}

}  // namespace
}  // namespace vorn::ast::testing
