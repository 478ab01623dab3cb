#pragma once

// Raises a failed file-system operation as the OSError subclass of its kind.

#include "common/errors/io_error.h"
#include "module/py_ref.h"

namespace vorn::python {

// The exception class for an error kind (a borrowed built-in class).
PyObject* os_error_class(IoErrorKind kind);

// Sets the exception, with the error's text as its single argument (so errno and
// strerror are None), and throws PythonErrorRaised.
[[noreturn]] void throw_os_error(const IoError& error);

// The value of a successful result, or the raised OSError.
template <class T>
T value_or_throw_os_error(IoResult<T>&& result) {
  if (!result) throw_os_error(result.error());
  return std::move(result).value();
}

}  // namespace vorn::python
