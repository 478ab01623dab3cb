// Fuzz target: the lexer and parser on arbitrary bytes.

#include "fuzz_targets.h"

#include <exception>

#include "common/ast/parser/parser.h"

namespace vorn::fuzz {

std::string parse_bytes(std::string_view input) {
  try {
    auto parsed = ast::parse_module(input);
    // An error must render: its message and range are shown to the user.
    if (!parsed) {
      const ast::ParseError& error = parsed.error();
      if (error.range.start > error.range.end || error.range.end > input.size()) {
        return "parse error range outside the text: " + error.debug_rendering();
      }
      (void)error.debug_rendering();
    }
  } catch (const std::exception& e) {
    return std::string("parse threw: ") + e.what();
  }
  return {};
}

}  // namespace vorn::fuzz

#ifdef VORN_FUZZ_ENTRY
VORN_FUZZ_ENTRY_POINT(vorn::fuzz::parse_bytes)
#endif
