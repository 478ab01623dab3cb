/*
 * Chooses a built-in exception class from an error's kind, decodes the error's text as the
 * message, sets the Python exception and unwinds with a C++ throw.
 */
#include "module/os_error.h"

#include "module/python_error.h"

namespace vorn::python {

PyObject* os_error_class(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::not_found:
      return PyExc_FileNotFoundError;
    case IoErrorKind::permission_denied:
      return PyExc_PermissionError;
    case IoErrorKind::connection_refused:
      return PyExc_ConnectionRefusedError;
    case IoErrorKind::connection_reset:
      return PyExc_ConnectionResetError;
    case IoErrorKind::connection_aborted:
      return PyExc_ConnectionAbortedError;
    case IoErrorKind::broken_pipe:
      return PyExc_BrokenPipeError;
    case IoErrorKind::already_exists:
      return PyExc_FileExistsError;
    case IoErrorKind::would_block:
      return PyExc_BlockingIOError;
    case IoErrorKind::not_a_directory:
      return PyExc_NotADirectoryError;
    case IoErrorKind::is_a_directory:
      return PyExc_IsADirectoryError;
    case IoErrorKind::timed_out:
      return PyExc_TimeoutError;
    case IoErrorKind::interrupted:
      return PyExc_InterruptedError;
    // MemoryError is not a subclass of OSError, so Python code catching OSError does not catch
    // this kind.
    case IoErrorKind::out_of_memory:
      return PyExc_MemoryError;
    case IoErrorKind::invalid_data:
    case IoErrorKind::other:
      return PyExc_OSError;
  }
  // Reached only by a value outside the listed kinds; the switch has no default, so a compiler can
  // warn when a new kind lacks a case.
  return PyExc_OSError;
}

void throw_os_error(const IoError& error) {
  const std::string& text = error.text();
  // "replace" puts U+FFFD for malformed bytes, so text that is not UTF-8 still yields a message.
  PyRef message = check(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  PyErr_SetObject(os_error_class(error.kind()), message.get());
  throw_python_error();
}

}  // namespace vorn::python
