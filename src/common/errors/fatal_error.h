#pragma once

// A failure that abandons the whole operation. It is thrown where the system stops
// and caught once, at the Python boundary, which raises FatalError with the message
// and with the facts below as the exception's attributes.

#include <cstdint>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace vorn {

// What a caller of the system needs to act on a fatal error without reading its text.
struct FatalErrorFacts {
  // "SyntaxError", "IndentationError" or "TabError" for source that does not parse or
  // decode; "module_too_large", "lookup_failed", "import_error"; "internal" otherwise.
  std::string kind = "internal";
  std::optional<std::string> path = std::nullopt;    // the file the error is about
  std::optional<std::string> module = std::nullopt;  // the module spec the error is about
  // Where in the file, counted as CPython counts: lines from 1, columns in characters from 1.
  std::optional<uint32_t> line = std::nullopt;
  std::optional<uint32_t> column = std::nullopt;
  std::optional<uint32_t> end_line = std::nullopt;
  std::optional<uint32_t> end_column = std::nullopt;
  std::optional<uint64_t> size = std::nullopt;  // module_too_large: the bytes of source
  // The failure in its own words (a parse error's message; "ImportError: ..." for a
  // Python exception, empty when its argument is not one str); the text when absent.
  std::optional<std::string> message = std::nullopt;
};

class FatalError : public std::runtime_error {
 public:
  FatalError(std::string text, std::source_location location, FatalErrorFacts facts = {})
      : std::runtime_error(std::move(text)), location_(location), facts_(std::move(facts)) {}

  const std::source_location& location() const { return location_; }
  const FatalErrorFacts& facts() const { return facts_; }

 private:
  std::source_location location_;
  FatalErrorFacts facts_;
};

[[noreturn]] inline void fail(std::string message,
                              std::source_location location = std::source_location::current()) {
  throw FatalError(std::move(message), location);
}

[[noreturn]] inline void fail(std::string message, FatalErrorFacts facts,
                              std::source_location location = std::source_location::current()) {
  throw FatalError(std::move(message), location, std::move(facts));
}

// The text of the stop made when a step that must succeed returned an error value:
// a fixed prefix, ": ", then the debug rendering of that value.
inline constexpr const char* kUnexpectedErrorPrefix = "unexpected error where success was required";

[[noreturn]] inline void fail_unexpected(const std::string& debug_rendering,
                                         std::source_location location = std::source_location::current()) {
  fail(std::string(kUnexpectedErrorPrefix) + ": " + debug_rendering, location);
}

[[noreturn]] inline void fail_unexpected(const std::string& debug_rendering, FatalErrorFacts facts,
                                         std::source_location location = std::source_location::current()) {
  fail(std::string(kUnexpectedErrorPrefix) + ": " + debug_rendering, std::move(facts), location);
}

}  // namespace vorn
