/*
 * Tracks use in one signed count: 0 is free, -1 exclusive, and a positive value the number of
 * shared users.
 */
#include "module/access_rule.h"

#include "module/python_error.h"

namespace vorn::python {

ExclusiveUse::ExclusiveUse(AccessCounter& counter) : counter_(counter) {
  // Throwing before the count changes matters: the destructor of a half-built object does not run,
  // so the present holder's count stays as it was.
  if (!counter_.is_free()) {
    PyErr_SetString(PyExc_RuntimeError, "the object is already in use");
    throw_python_error();
  }
  counter_.users_ = AccessCounter::kExclusive;
}

SharedUse::SharedUse(AccessCounter& counter) : counter_(counter) {
  if (counter_.is_exclusive()) {
    PyErr_SetString(PyExc_RuntimeError, "the object is in exclusive use");
    throw_python_error();
  }
  ++counter_.users_;
}

}  // namespace vorn::python
