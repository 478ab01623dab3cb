#include <gtest/gtest.h>

#include <string>

#include "common/text/utf8_validation.h"

using vorn::is_valid_utf8;

TEST(Utf8Validation, AcceptsWellFormedText) {
  const std::string cases[] = {
      "",
      "plain ascii text that is longer than eight bytes",
      "caf\xC3\xA9",                        // U+00E9
      "\xE0\xA0\x80",                       // U+0800, smallest three-byte form
      "\xED\x9F\xBF",                       // U+D7FF, just below the surrogates
      "\xEE\x80\x80",                       // U+E000, just above them
      "\xF0\x90\x80\x80",                   // U+10000
      "\xF4\x8F\xBF\xBF",                   // U+10FFFF
      "abcdefg\xE2\x82\xAC" "abcdefgh",     // a sequence across the eight-byte steps
  };
  for (const std::string& text : cases) EXPECT_TRUE(is_valid_utf8(text)) << text;
}

TEST(Utf8Validation, RejectsMalformedText) {
  const std::string cases[] = {
      "\x80",                  // lone continuation byte
      "\xC0\x80",              // overlong NUL
      "\xC1\xBF",              // overlong
      "\xE0\x9F\xBF",          // overlong three-byte form
      "\xED\xA0\x80",          // surrogate U+D800
      "\xF0\x8F\xBF\xBF",      // overlong four-byte form
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xF5\x80\x80\x80",      // invalid lead byte
      "\xFF",                  // invalid byte
      "abc\xC3",               // truncated at the end
      "\xE2\x82",              // truncated three-byte form
      "\xE2(\xA1",             // bad continuation
      "abcdefgh\xE9" "abcdefg",  // Latin-1 inside ASCII
  };
  for (const std::string& text : cases) EXPECT_FALSE(is_valid_utf8(text)) << text;
}

TEST(Utf8Validation, FindsTheFirstMalformedByte) {
  struct Case { std::string text; size_t offset; };
  const std::string ascii(37, 'a');  // longer than two sixteen-byte steps
  const Case cases[] = {
      {"", std::string::npos},
      {ascii, std::string::npos},
      {ascii + "\xC3\xA9" + ascii, std::string::npos},
      {ascii + "\x80", 37},
      {"\xFF" + ascii, 0},
      {ascii.substr(0, 16) + "\xE2\x82", 16},         // truncated right after a full step
      {ascii + "\xC3\xA9" + ascii + "\xED\xA0\x80", 76},  // a surrogate after a good sequence
  };
  for (const Case& c : cases) EXPECT_EQ(vorn::find_invalid_utf8(c.text), c.offset) << c.text;
}
