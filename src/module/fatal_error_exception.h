#pragma once

// FatalError, the Python exception of a fatal error: a direct subclass of BaseException
// created once per process. Its full name is _vorn_rs.FatalError, but the module does not
// hold it as an attribute: __all__ and dir() list the three classes only.

#include "common/errors/fatal_error.h"
#include "module/py_ref.h"

namespace vorn::python {

// The FatalError class (borrowed, alive for the process), or null with an exception set.
PyObject* fatal_error_class();

// Sets FatalError with the error's text and facts as the pending exception; nothing is
// written to standard error, as the exception says it all. A second fatal error while
// this runs aborts the process.
void raise_fatal_error(const vorn::FatalError& error) noexcept;

}  // namespace vorn::python
