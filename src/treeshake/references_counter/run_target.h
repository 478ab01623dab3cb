#pragma once

// Where the shaken program is to run: a Python version and a platform, each of which may
// be left open (every version, every platform), as it is by default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::treeshake {

struct RunTarget {
  // (major, minor), as "3.11" gives it; micro versions are never known.
  std::optional<std::pair<uint64_t, uint64_t>> python;
  // The value of `sys.platform` there ("linux", "win32", "darwin"); empty for every
  // platform.
  std::string platform;

  bool is_open() const { return !python && platform.empty(); }
};

// "3.11" as (3, 11); nothing for any other text (the empty text included).
std::optional<std::pair<uint64_t, uint64_t>> parse_python_version(std::string_view text);

// The target of a version text ("3.11", or empty for every version) and a value of
// `sys.platform` (empty for every platform).
RunTarget run_target(std::string_view python, std::string_view platform);

}  // namespace vorn::treeshake
