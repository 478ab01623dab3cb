/*
 * Raises a TypeError for a failed cast; if looking up the type's name fails, that exception
 * propagates instead.
 */
#include "module/python_error.h"

namespace vorn::python {

void throw_cast_error(PyObject* object, const char* expected_type_name) {
  PyRef type_name = check(PyType_GetQualName(Py_TYPE(object)));
  PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as '%s'", type_name.get(), expected_type_name);
  throw_python_error();
}

}  // namespace vorn::python
