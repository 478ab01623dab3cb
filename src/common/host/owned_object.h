#pragma once

// An owned reference to a Python object, for the host callbacks: the files named
// *_host.cpp, which with the extension module are the only code that includes Python.h.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace vorn::host {

// Released when it goes out of scope.
class OwnedObject {
 public:
  explicit OwnedObject(PyObject* object) : object_(object) {}
  OwnedObject(const OwnedObject&) = delete;
  OwnedObject& operator=(const OwnedObject&) = delete;
  ~OwnedObject() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  PyObject* object_;
};

}  // namespace vorn::host
