#include <gtest/gtest.h>

#include <string>

#include "common/ast/parser/string_decoding.h"

using vorn::ast::decode_string_text;
using vorn::ast::StringDecodeOptions;

// Runs of text taken as written are found sixteen bytes at a time: escapes, carriage
// returns and braces must be met wherever they fall in or after such a run.
TEST(StringDecoding, SpecialBytesAtAnyOffset) {
  struct Case { std::string text; StringDecodeOptions options; std::string value; };
  const std::string run(21, 'a');
  const Case cases[] = {
      {run, {}, run},
      {run + "\\n" + run, {}, run + "\n" + run},
      {run + "\\n" + run, {.raw = true}, run + "\\n" + run},
      {run + "\r\n" + run + "\r", {}, run + "\n" + run + "\n"},
      {run + "\r" + run, {.raw = true}, run + "\n" + run},
      {run + "{{" + run + "}}", {.collapse_braces = true}, run + "{" + run + "}"},
      {run + "{{" + run + "}}", {}, run + "{{" + run + "}}"},
      {run + "\\x41" + run.substr(0, 15) + "\\\\", {}, run + "A" + run.substr(0, 15) + "\\"},
      {run + "\\q", {}, run + "\\q"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_FALSE(decode_string_text(c.text, c.options, out).has_value()) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
}
