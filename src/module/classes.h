#pragma once

// The type objects of the three classes, created on first call and kept for the
// process; null with an exception set when creation fails.

#include "module/py_ref.h"

namespace vorn::python {

PyTypeObject* file_collector_type();
PyTypeObject* references_counter_type();
PyTypeObject* nodes_remover_type();

// A C function of any signature as the PyCFunction of a method table.
template <class Function>
PyCFunction as_method(Function function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace vorn::python
