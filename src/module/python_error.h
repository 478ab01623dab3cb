#pragma once

// C++ code of the boundary signals "a Python exception is set" by throwing
// PythonErrorRaised; the entry point that Python called catches it and returns the
// error indicator. Owned references unwind with it.

#include "module/py_ref.h"

namespace vorn::python {

struct PythonErrorRaised {};

[[noreturn]] inline void throw_python_error() { throw PythonErrorRaised{}; }

// The object itself, or a throw when a C API call returned null with an exception set.
inline PyRef check(PyObject* new_reference) {
  if (new_reference == nullptr) throw_python_error();
  return PyRef::steal(new_reference);
}

// "'<qualified type name of object>' object cannot be cast as '<expected>'" as a TypeError.
[[noreturn]] void throw_cast_error(PyObject* object, const char* expected_type_name);

}  // namespace vorn::python
