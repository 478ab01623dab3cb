// Every input the fuzz targets ever failed on (tests/fuzz/regressions/<target>/), replayed
// through the target's body: each must pass now.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

using Target = std::string (*)(std::string_view);

struct TargetCase {
  const char* folder;
  Target target;
};

constexpr TargetCase kTargets[] = {
    {"parse_bytes", vorn::fuzz::parse_bytes},
    {"regenerate_and_reparse", vorn::fuzz::regenerate_and_reparse},
    {"remove_unreferenced", vorn::fuzz::remove_unreferenced},
};

std::vector<fs::path> saved_inputs(const char* folder) {
  std::vector<fs::path> paths;
  fs::path directory = fs::path(VORN_SOURCE_DIR) / "tests" / "fuzz" / "regressions" / folder;
  if (fs::is_directory(directory)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressions, EverySavedInputPassesItsTarget) {
  for (const TargetCase& c : kTargets) {
    for (const fs::path& path : saved_inputs(c.folder)) {
      EXPECT_EQ(c.target(read_bytes(path)), "") << c.folder << "/" << path.filename().string();
    }
  }
}

// The targets themselves: a plain module passes each of them, and so does text that
// does not parse.
TEST(FuzzRegressions, TargetsPassOrdinaryInputs) {
  const char* inputs[] = {"import os\n\ndef f():\n    return os.path\n\n\ndef g():\n    pass\nx = f'{f()!r:>{10}}'\n",
                          "def (:\n", "", "\xff\xfe"};
  for (const TargetCase& c : kTargets) {
    for (const char* input : inputs) EXPECT_EQ(c.target(input), "") << c.folder << ": " << input;
  }
}

}  // namespace
