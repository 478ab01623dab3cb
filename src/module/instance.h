#pragma once

// The Python object of a class: the access counter beside the system's own state, and
// the type object made for it once per process.

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "module/access_rule.h"
#include "module/python_error.h"

namespace vorn::python {

template <class State>
struct Instance {
  PyObject_HEAD
  AccessCounter access;
  State state;
  // An object whose state this one reads (a remover reading a counter's counts): held
  // for as long as this one lives. Null for most.
  PyObject* borrowed_from;
  // That object's shared use, held while threads of this one read its state between
  // calls (a remover's workers rewriting ahead), so that it cannot be changed meanwhile.
  std::optional<SharedUse> borrowed_use;
};

// The type object of the class holding State; set when the type is created.
template <class State>
inline PyTypeObject* instance_type = nullptr;

template <class State>
void deallocate_instance(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  auto* instance = reinterpret_cast<Instance<State>*>(object);
  // The state holds no Python objects, and a large one (a counter's counts) takes a
  // while to free: other threads may run meanwhile, the caller dropping it on a thread
  // of its own need not hold up the rest. Not while the interpreter is shutting down.
  if (Py_IsFinalizing()) {
    std::destroy_at(&instance->state);
  } else {
    Py_BEGIN_ALLOW_THREADS
    std::destroy_at(&instance->state);
    Py_END_ALLOW_THREADS
  }
  std::destroy_at(&instance->access);
  // Given back only now that the state, and any thread of it, is gone.
  std::destroy_at(&instance->borrowed_use);
  Py_CLEAR(instance->borrowed_from);
  type->tp_free(object);
  Py_DECREF(type);
}

// Creates the type once per process: final (no Py_TPFLAGS_BASETYPE), with no __dict__
// and no weak references. full_name is "builtins.<Class>"; doc is the text signature.
template <class State>
PyTypeObject* create_instance_type(const char* full_name, const char* doc, newfunc construct, PyMethodDef* methods,
                                   PyGetSetDef* attributes) {
  if (instance_type<State> != nullptr) return instance_type<State>;
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(doc)},
      {Py_tp_new, reinterpret_cast<void*>(construct)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&deallocate_instance<State>)},
      {Py_tp_methods, methods},
      {Py_tp_getset, attributes},
      {0, nullptr},
  };
  PyType_Spec spec = {full_name, static_cast<int>(sizeof(Instance<State>)), 0, Py_TPFLAGS_DEFAULT, slots};
  instance_type<State> = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  return instance_type<State>;
}

// Makes the Python object and moves the finished state into it.
template <class State>
PyRef new_instance(PyTypeObject* type, State&& state) {
  PyRef object = check(type->tp_alloc(type, 0));
  auto* instance = reinterpret_cast<Instance<State>*>(object.get());
  new (&instance->access) AccessCounter();
  new (&instance->state) State(std::move(state));
  instance->borrowed_from = nullptr;
  new (&instance->borrowed_use) std::optional<SharedUse>();
  return object;
}

// The instance behind a receiver, which must be of the class.
template <class State>
Instance<State>& receiver_instance(PyObject* self) {
  PyTypeObject* type = instance_type<State>;
  if (!PyObject_TypeCheck(self, type)) {
    PyRef class_name = check(PyType_GetName(type));
    const char* name = PyUnicode_AsUTF8(class_name.get());
    if (name == nullptr) throw_python_error();
    throw_cast_error(self, name);
  }
  return *reinterpret_cast<Instance<State>*>(self);
}

}  // namespace vorn::python
