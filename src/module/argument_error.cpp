/*
 * Replaces a pending TypeError with a new one whose text names the argument and whose cause is the
 * first.
 */
#include "module/argument_error.h"

#include <string>

namespace vorn::python {

void wrap_pending_type_error(std::string_view parameter_name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  // Taking the exception clears the indicator, so str() runs with nothing pending and each early
  // return below leaves the newer failure set.
  PyRef cause = PyRef::steal(PyErr_GetRaisedException());
  PyRef cause_text = PyRef::steal(PyObject_Str(cause.get()));
  if (!cause_text) return;  // the new exception from str() is the one to report
  const std::string name(parameter_name);
  PyRef message = PyRef::steal(PyUnicode_FromFormat("argument '%s': %U", name.c_str(), cause_text.get()));
  if (!message) return;
  PyRef error = PyRef::steal(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  if (!error) return;
  PyException_SetCause(error.get(), cause.release());
  PyErr_SetRaisedException(error.release());
}

}  // namespace vorn::python
