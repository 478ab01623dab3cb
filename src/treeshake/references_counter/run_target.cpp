/*
 * Splits a version text at its first dot into two numbers and pairs the result with a platform
 * text. A version that does not parse leaves the Python side of the target open, with no error.
 */
#include "treeshake/references_counter/run_target.h"

#include <charconv>

namespace vorn::treeshake {

std::optional<std::pair<uint64_t, uint64_t>> parse_python_version(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  uint64_t major = 0;
  uint64_t minor = 0;
  const std::string_view major_text = text.substr(0, dot);
  const std::string_view minor_text = text.substr(dot + 1);
  auto parse = [](std::string_view digits, uint64_t& out) {
    if (digits.empty() || digits.size() > 4) return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // The number must use up its text: for "3.11.2" the second part is "11.2", where from_chars
    // stops at the dot, so the whole is refused.
    return error == std::errc() && end == digits.data() + digits.size();
  };
  if (!parse(major_text, major) || !parse(minor_text, minor)) return std::nullopt;
  return std::pair{major, minor};
}

RunTarget run_target(std::string_view python, std::string_view platform) {
  return RunTarget{parse_python_version(python), std::string(platform)};
}

}  // namespace vorn::treeshake
