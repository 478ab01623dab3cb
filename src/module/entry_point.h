#pragma once

// Every function that Python calls runs its body through one of these, so that each
// way the body can end reaches Python in the C API's convention: a Python exception
// already set, a fatal error (FatalError), an operation not built yet
// (NotImplementedError), or any other C++ exception, which must not cross into C.

#include "module/py_ref.h"

namespace vorn::python {

// Sets the Python exception for the C++ exception being handled.
void set_exception_for_current() noexcept;

// For functions returning a new reference or null.
template <class Body>
PyObject* run_entry_point(Body body) noexcept {
  try {
    return body().release();
  } catch (...) {
    set_exception_for_current();
    return nullptr;
  }
}

// For functions returning 0 or -1 (attribute setters).
template <class Body>
int run_status_entry_point(Body body) noexcept {
  try {
    body();
    return 0;
  } catch (...) {
    set_exception_for_current();
    return -1;
  }
}

}  // namespace vorn::python
