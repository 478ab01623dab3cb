#include "module/fatal_error_exception.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "module/to_python.h"

namespace vorn::python {

namespace {

constexpr const char* kFatalErrorDoc =
    "Raised when the native code of vorn fails fatally and abandons the operation.\n\n"
    "It derives from BaseException, not Exception, so that, like SystemExit, it travels up to\n"
    "the top of the program instead of being caught by handlers meant for ordinary errors.\n\n"
    "Its attributes say what failed (None where they do not apply): kind, path, module,\n"
    "line, column, end_line, end_column, size and message.";

// The attributes of every FatalError, None on the class.
constexpr const char* kFactNames[] = {"kind",       "path",       "module", "line",   "column",
                                      "end_line",   "end_column", "size",   "message"};

[[noreturn]] void abort_with_escaped_fatal_error() {
  std::fputs("vorn: a fatal error escaped the boundary while another fatal error was being reported; aborting\n",
             stderr);
  // std::abort need not flush stdio buffers, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// For the core's developers: where in the core the operation stopped. (The command line
// holds these lines back from users and shows them with --debug.)
void write_diagnostic(const vorn::FatalError& error) {
  const std::source_location& location = error.location();
  std::fprintf(stderr, "vorn: fatal error at %s:%u:%u in %s: %s\n", location.file_name(),
               static_cast<unsigned>(location.line()), static_cast<unsigned>(location.column()),
               location.function_name(), error.what());
  std::fflush(stderr);
}

// The text is UTF-8 built by the system; a stray invalid byte (of a path that is not
// UTF-8) must not hide the error, and becomes a lone surrogate, as os.fsdecode makes
// it, so that the path in the text names the file.
PyRef lenient_text(const std::string& text) {
  return check(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

template <class T, class Convert>
void set_fact(PyObject* exception, const char* name, const std::optional<T>& value, Convert convert) {
  if (!value) return;
  PyRef object = convert(*value);
  if (PyObject_SetAttrString(exception, name, object.get()) < 0) throw PythonErrorRaised();
}

void set_facts(PyObject* exception, const vorn::FatalError& error) {
  const FatalErrorFacts& facts = error.facts();
  const auto count = [](uint64_t value) { return count_to_python(value); };
  set_fact(exception, "kind", std::optional(facts.kind), lenient_text);
  set_fact(exception, "path", facts.path, [](const std::string& path) { return path_to_python(path); });
  set_fact(exception, "module", facts.module, lenient_text);
  set_fact(exception, "line", facts.line, count);
  set_fact(exception, "column", facts.column, count);
  set_fact(exception, "end_line", facts.end_line, count);
  set_fact(exception, "end_column", facts.end_column, count);
  set_fact(exception, "size", facts.size, count);
  set_fact(exception, "message", std::optional(facts.message.value_or(error.what())), lenient_text);
}

// A new FatalError carrying the error's text and facts, or null with an exception set.
PyObject* new_fatal_error(PyObject* fatal_error, const vorn::FatalError& error) {
  try {
    PyRef message = lenient_text(error.what());
    PyRef exception = check(PyObject_CallOneArg(fatal_error, message.get()));
    set_facts(exception.get(), error);
    return exception.release();
  } catch (const PythonErrorRaised&) {
    return nullptr;
  }
}

}  // namespace

PyObject* fatal_error_class() {
  // Created once per process and kept for its lifetime.
  static PyObject* fatal_error = nullptr;
  if (fatal_error == nullptr) {
    PyRef defaults = PyRef::steal(PyDict_New());
    if (!defaults) return nullptr;
    for (const char* name : kFactNames) {
      if (PyDict_SetItemString(defaults.get(), name, Py_None) < 0) return nullptr;
    }
    fatal_error = PyErr_NewExceptionWithDoc("_vorn_rs.FatalError", kFatalErrorDoc, PyExc_BaseException,
                                            defaults.get());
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
    PyObject* exception = fatal_error != nullptr ? new_fatal_error(fatal_error, error) : nullptr;
    if (exception != nullptr) PyErr_SetRaisedException(exception);
  } catch (...) {
    abort_with_escaped_fatal_error();
  }
  reporting = false;
}

}  // namespace vorn::python
