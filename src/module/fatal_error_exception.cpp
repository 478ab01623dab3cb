#include "module/fatal_error_exception.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace vorn::python {

namespace {

constexpr const char* kFatalErrorDoc =
    "Raised when the native code of vorn fails fatally and abandons the operation.\n\n"
    "It derives from BaseException, not Exception, so that, like SystemExit, it travels up to\n"
    "the top of the program instead of being caught by handlers meant for ordinary errors.";

[[noreturn]] void abort_with_escaped_fatal_error() {
  std::fputs("vorn: a fatal error escaped the boundary while another fatal error was being reported; aborting\n",
             stderr);
  std::fflush(stderr);
  std::abort();
}

void write_diagnostic(const vorn::FatalError& error) {
  const std::source_location& location = error.location();
  std::fprintf(stderr, "vorn: fatal error at %s:%u:%u in %s: %s\n", location.file_name(),
               static_cast<unsigned>(location.line()), static_cast<unsigned>(location.column()),
               location.function_name(), error.what());
  std::fflush(stderr);
}

}  // namespace

PyObject* fatal_error_class() {
  // Created once per process and kept for its lifetime.
  static PyObject* fatal_error = nullptr;
  if (fatal_error == nullptr) {
    fatal_error = PyErr_NewExceptionWithDoc("vorn_native.FatalError", kFatalErrorDoc, PyExc_BaseException, nullptr);
  }
  return fatal_error;
}

void raise_fatal_error(const vorn::FatalError& error) noexcept {
  static bool reporting = false;
  if (reporting) abort_with_escaped_fatal_error();
  reporting = true;
  try {
    write_diagnostic(error);
    PyObject* fatal_error = fatal_error_class();
    if (fatal_error != nullptr) {
      // The text is UTF-8 built by the system; a stray invalid byte (of a path that is not
      // UTF-8) must not hide the error, and becomes a lone surrogate, as os.fsdecode makes
      // it, so that the path in the text names the file.
      const std::string text = error.what();
      PyRef message =
          PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
      if (message) PyErr_SetObject(fatal_error, message.get());
    }
  } catch (...) {
    abort_with_escaped_fatal_error();
  }
  reporting = false;
}

}  // namespace vorn::python
