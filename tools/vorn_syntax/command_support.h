#pragma once

// What every vorn-syntax command shares: its exit codes and how it reads a file.

#include <optional>
#include <string>

namespace vorn::tools {

constexpr int kExitDone = 0;
constexpr int kExitParseError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreadable = 3;

// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> read_whole_file(const std::string& path);

}  // namespace vorn::tools
