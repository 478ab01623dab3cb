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

TEST(Utf8Validation, DescribesTheErrorAsCPythonsDecoder) {
  // Messages as bytes.decode() gives them for the same bytes.
  struct Case { std::string text; const char* message; };
  const Case cases[] = {
      {"caf\xE9", "'utf-8' codec can't decode byte 0xe9 in position 3: unexpected end of data"},
      {"ab\xE9" "cd", "'utf-8' codec can't decode byte 0xe9 in position 2: invalid continuation byte"},
      {"\xF0\x9F\x98", "'utf-8' codec can't decode bytes in position 0-2: unexpected end of data"},
      {"\xF0\x9F\x98X", "'utf-8' codec can't decode bytes in position 0-2: invalid continuation byte"},
      {"\xE2\x82X", "'utf-8' codec can't decode bytes in position 0-1: invalid continuation byte"},
      {"\xC0\xAF", "'utf-8' codec can't decode byte 0xc0 in position 0: invalid start byte"},
      {"\xE0\x80\x80", "'utf-8' codec can't decode byte 0xe0 in position 0: invalid continuation byte"},
      {"\xF4\x90", "'utf-8' codec can't decode byte 0xf4 in position 0: invalid continuation byte"},
      {"\xED\x9F", "'utf-8' codec can't decode bytes in position 0-1: unexpected end of data"},
      {"\xED" "A", "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte"},
  };
  for (const Case& c : cases) {
    std::optional<vorn::Utf8DecodeError> error = vorn::find_utf8_decode_error(c.text);
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(vorn::utf8_decode_error_message(c.text, *error), c.message) << c.text;
  }
  EXPECT_FALSE(vorn::find_utf8_decode_error("caf\xC3\xA9"));
}
