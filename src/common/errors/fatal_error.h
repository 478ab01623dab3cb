#pragma once

// A failure that abandons the whole operation. It is thrown where the system stops
// and caught once, at the Python boundary, which raises FatalError with the message.

#include <source_location>
#include <stdexcept>
#include <string>

namespace vorn {

class FatalError : public std::runtime_error {
 public:
  FatalError(std::string message, std::source_location location)
      : std::runtime_error(std::move(message)), location_(location) {}

  const std::source_location& location() const { return location_; }

 private:
  std::source_location location_;
};

[[noreturn]] inline void fail(std::string message,
                              std::source_location location = std::source_location::current()) {
  throw FatalError(std::move(message), location);
}

// The text of the stop made when a step that must succeed returned an error value:
// a fixed prefix, ": ", then the debug rendering of that value.
inline constexpr const char* kUnexpectedErrorPrefix = "unexpected error where success was required";

[[noreturn]] inline void fail_unexpected(const std::string& debug_rendering,
                                         std::source_location location = std::source_location::current()) {
  fail(std::string(kUnexpectedErrorPrefix) + ": " + debug_rendering, location);
}

}  // namespace vorn
