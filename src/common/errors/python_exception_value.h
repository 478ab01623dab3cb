#pragma once

// A Python exception held as a plain value: which exception class it stands for and
// its message, without touching the interpreter. Operations that fail for a reason a
// Python caller would know as an exception (an unresolvable relative import) return
// one; a caller that cannot go on puts its debug rendering into its fatal error.

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct PythonExceptionValue {
  std::string class_name;  // a builtin exception class, such as "ImportError"
  std::string message;

  bool operator==(const PythonExceptionValue&) const = default;
};

// The debug rendering of a value that was never raised, so it has no traceback:
// PythonException { type: <class 'ImportError'>, value: ImportError('...'), traceback: None }
std::string debug_rendering(const PythonExceptionValue& exception);

// The debug rendering of any Python exception, from the repr of its class, its own
// repr and the traceback as CPython's traceback printer writes it (absent: None).
std::string render_exception_debug(std::string_view class_repr, std::string_view exception_repr,
                                   const std::optional<std::string>& traceback);

// Python's repr() of a str held as UTF-8: single quotes unless the text holds a single
// quote and no double quote, backslash escapes for the quote, backslashes and
// non-printable characters.
std::string python_str_repr(std::string_view text);

// Text in double quotes with backslash escapes for quotes, backslashes and control
// characters; everything else as it is.
std::string quoted_debug_text(std::string_view text);

}  // namespace vorn
