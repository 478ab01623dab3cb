// Placeholder initialisation until the boundary lands: an empty module.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyModuleDef vorn_module = {PyModuleDef_HEAD_INIT, "_vorn_rs", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit__vorn_rs(void) {
  PyObject* module = PyModule_Create(&vorn_module);
  if (!module) return nullptr;
  PyObject* all = PyList_New(0);
  if (!all || PyModule_AddObject(module, "__all__", all) < 0) {
    Py_XDECREF(all);
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
