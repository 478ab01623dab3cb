#pragma once

// What every vorn-syntax command shares: its exit codes and how it reads a file.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorn::tools {

constexpr int kExitDone = 0;
constexpr int kExitParseError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;

// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> read_whole_file(const std::string& path);

// The files named on standard input, one path per line, read into memory for a
// benchmark; files that cannot be read are left out.
struct SourceTexts {
  std::vector<std::string> texts;
  size_t total_bytes = 0;
};
SourceTexts read_files_named_on_stdin();

// The numbers as a JSON list: [1.5,2].
void write_json_list(std::ostream& out, const std::vector<double>& numbers);

}  // namespace vorn::tools
