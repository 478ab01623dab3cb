#pragma once

// FatalError, the Python exception of a fatal error: a direct subclass of BaseException
// created once per process. It lives in its own module namespace, not in _vorn_rs.

#include "common/errors/fatal_error.h"
#include "module/py_ref.h"

namespace vorn::python {

// The FatalError class (borrowed, alive for the process), or null with an exception set.
PyObject* fatal_error_class();

// Writes the fatal error with its source location to standard error and sets FatalError
// with its text as the pending exception. A second fatal error while this runs aborts
// the process.
void raise_fatal_error(const vorn::FatalError& error) noexcept;

}  // namespace vorn::python
