// The extension module _vorn_rs: single-phase initialisation, one interpreter per
// process, and the three classes registered in a fixed order.

#include <atomic>
#include <cstdint>
#include <cstring>

#include "common/source_encoding/source_codec_host.h"
#include "module/classes.h"
#include "module/py_ref.h"

namespace vorn::python {

namespace {

// The interpreter that first imported the module. The state behind the classes is
// process-wide, so a second interpreter must not use it.
constexpr int64_t kNoInterpreter = -1;
std::atomic<int64_t> owning_interpreter{kNoInterpreter};

// Kept so that importing again in this interpreter gives the same module object.
PyObject* module_object = nullptr;

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "_vorn_rs",
    "",  // empty doc string
    0,   // no per-module state
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

bool claim_interpreter() {
  const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1 && PyErr_Occurred()) return false;
  int64_t expected = kNoInterpreter;
  if (!owning_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "_vorn_rs does not support sub-interpreters: it can be imported in one interpreter per process");
    return false;
  }
  return true;
}

// Sets the module attribute and appends the class name to __all__, creating the list
// when the module has none.
bool register_class(PyObject* module, PyTypeObject* type) {
  if (type == nullptr) return false;
  const char* name = strrchr(type->tp_name, '.');
  name = name == nullptr ? type->tp_name : name + 1;
  PyObject* all = PyDict_GetItemString(PyModule_GetDict(module), "__all__");  // borrowed
  if (all == nullptr) {
    PyRef new_all = PyRef::steal(PyList_New(0));
    if (!new_all || PyModule_AddObjectRef(module, "__all__", new_all.get()) < 0) return false;
    all = new_all.get();
  }
  PyRef class_name = PyRef::steal(PyUnicode_FromString(name));
  if (!class_name || PyList_Append(all, class_name.get()) < 0) return false;
  return PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)) == 0;
}

PyObject* initialise_module() {
  if (!claim_interpreter()) return nullptr;
  if (module_object != nullptr) return Py_NewRef(module_object);
  PyRef module = PyRef::steal(PyModule_Create(&module_definition));
  if (!module) return nullptr;
  if (!register_class(module.get(), file_collector_type()) ||
      !register_class(module.get(), references_counter_type()) ||
      !register_class(module.get(), nodes_remover_type())) {
    return nullptr;
  }
  // Declared source encodings are read with Python's own codecs from here on.
  vorn::source_encoding::install_host_source_codec();
  module_object = Py_NewRef(module.get());
  return module.release();
}

}  // namespace

}  // namespace vorn::python

PyMODINIT_FUNC PyInit__vorn_rs(void) { return vorn::python::initialise_module(); }
