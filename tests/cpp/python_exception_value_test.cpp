/*
 * Checks debug text character for character: a string as a Python literal, text between double
 * quotes, and a whole exception. The exception rendering shows its message in the first form and
 * its traceback in the second, or None without one. The tests pass fixed input to plain functions
 * and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "common/errors/python_exception_value.h"

using vorn::debug_rendering;
using vorn::python_str_repr;
using vorn::PythonExceptionValue;
using vorn::quoted_debug_text;
using vorn::render_exception_debug;

// Expected texts are what CPython 3.13's repr() prints for the same strings.
TEST(PythonStrRepr, MatchesPythonRepr) {
  struct Case { std::string text; std::string repr; };
  // The NUL row passes its length, since a std::string built from a bare literal would end at the
  // first NUL. Text with both kinds of quote stays in single quotes, and only the single one gets
  // a backslash.
  const Case cases[] = {
      {"pkg", "'pkg'"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"both ' and \"", "'both \\' and \"'"},
      {"back\\slash", "'back\\\\slash'"},
      {"tab\there\nnl\r", "'tab\\there\\nnl\\r'"},
      {std::string("\x00\x7f", 2), "'\\x00\\x7f'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"\xc2\xa0nb", "'\\xa0nb'"},
      {"\xe2\x80\xa8", "'\\u2028'"},
      {"x\xed\xa0\x80y", "'x\\ud800y'"},  // a lone surrogate
      {"\xf0\x9f\x98\x80", "'\xf0\x9f\x98\x80'"},
      {"\xc2\x85", "'\\x85'"},
      {"\xee\x80\x80", "'\\ue000'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(python_str_repr(c.text), c.repr) << c.text;
  }
}

TEST(QuotedDebugText, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(quoted_debug_text("Traceback (most recent call last):\n  File \"x.py\", line 1\n"),
            "\"Traceback (most recent call last):\\n  File \\\"x.py\\\", line 1\\n\"");
  EXPECT_EQ(quoted_debug_text("a\\b\tc\r\x01"), "\"a\\\\b\\tc\\r\\u{1}\"");
  EXPECT_EQ(quoted_debug_text("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
}

TEST(PythonExceptionValue, DebugRenderingNamesClassValueAndNoTraceback) {
  EXPECT_EQ(debug_rendering(PythonExceptionValue{"ImportError", "attempted relative import beyond top-level package pkg 2"}),
            "PythonException { type: <class 'ImportError'>, value: ImportError('attempted relative import beyond "
            "top-level package pkg 2'), traceback: None }");
  EXPECT_EQ(debug_rendering(PythonExceptionValue{"ValueError", "No absolute module spec could be found for node"}),
            "PythonException { type: <class 'ValueError'>, value: ValueError('No absolute module spec could be found "
            "for node'), traceback: None }");
  // The class and value arrive as finished text and go in unchanged, so quotes in the value are
  // not escaped again.
  EXPECT_EQ(render_exception_debug("<class 'ModuleNotFoundError'>", "ModuleNotFoundError(\"No module named 'x'\")",
                                   std::string("Traceback (most recent call last):\n")),
            "PythonException { type: <class 'ModuleNotFoundError'>, value: ModuleNotFoundError(\"No module named "
            "'x'\"), traceback: \"Traceback (most recent call last):\\n\" }");
}
