#pragma once

// The shared shape of every constructor, method and attribute of the three classes:
// bind, take the object, convert, run the operation, give the object back, convert the
// result. The class files only say which conversions and which operation.

#include <functional>
#include <utility>

#include "module/access_rule.h"
#include "module/argument_binding.h"
#include "module/argument_error.h"
#include "module/entry_point.h"
#include "module/instance.h"

namespace vorn::python {

inline PyRef none() { return PyRef::borrow(Py_None); }

// Constructor: bind and convert the arguments and build the state (build does both),
// and only then allocate the object, so that a failure leaves nothing behind.
template <class State, class Build>
PyObject* run_constructor(PyTypeObject* type, const Signature& signature, PyObject* args, PyObject* kwargs,
                          Build build) {
  return run_entry_point([&] {
    BoundArguments arguments = bind_tuple_arguments(signature, args, kwargs);
    State state = build(arguments);
    return new_instance<State>(type, std::move(state));
  });
}

// Method with arguments (vectorcall with keywords): bind, take the object for exclusive
// use, then let the operation convert its arguments and run. The object is given back
// on every path.
template <class State, class Operation>
PyObject* run_method(PyObject* self, const Signature& signature, PyObject* const* args, Py_ssize_t nargsf,
                     PyObject* kwnames, Operation operation) {
  return run_entry_point([&] {
    BoundArguments arguments = bind_vectorcall_arguments(signature, args, nargsf, kwnames);
    Instance<State>& instance = receiver_instance<State>(self);
    ExclusiveUse use(instance.access);
    return operation(instance.state, arguments);
  });
}

// Method without arguments.
template <class State, class Operation>
PyObject* run_method_without_arguments(PyObject* self, Operation operation) {
  return run_entry_point([&] {
    Instance<State>& instance = receiver_instance<State>(self);
    ExclusiveUse use(instance.access);
    return operation(instance.state);
  });
}

// Attribute read: a new Python object built from the state item under shared use. The
// item is a data member or a getter.
template <class State, auto Field, auto ToPython>
PyObject* read_attribute(PyObject* self, void*) {
  return run_entry_point([&] {
    Instance<State>& instance = receiver_instance<State>(self);
    SharedUse use(instance.access);
    return ToPython(std::invoke(Field, instance.state));
  });
}

// Attribute assignment: convert first (errors name the attribute like a parameter),
// then replace the state item under exclusive use. The closure is the attribute's name.
template <class State, auto Field, auto FromPython>
int write_attribute(PyObject* self, PyObject* value, void* attribute_name) {
  return run_status_entry_point([&] {
    if (value == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
      throw_python_error();
    }
    Instance<State>& instance = receiver_instance<State>(self);
    auto converted = convert_argument(static_cast<const char*>(attribute_name), value, FromPython);
    ExclusiveUse use(instance.access);
    instance.state.*Field = std::move(converted);
  });
}

// A getset entry for a read-write attribute.
template <class State, auto Field, auto ToPython, auto FromPython>
constexpr PyGetSetDef read_write_attribute(const char* name) {
  return {name, &read_attribute<State, Field, ToPython>, &write_attribute<State, Field, FromPython>, nullptr,
          const_cast<char*>(name)};
}

// Attribute assignment through a setter of the state, for state that keeps something
// derived from the item in step with it. Otherwise as write_attribute.
template <class State, auto Setter, auto FromPython>
int write_attribute_with_setter(PyObject* self, PyObject* value, void* attribute_name) {
  return run_status_entry_point([&] {
    if (value == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
      throw_python_error();
    }
    Instance<State>& instance = receiver_instance<State>(self);
    auto converted = convert_argument(static_cast<const char*>(attribute_name), value, FromPython);
    ExclusiveUse use(instance.access);
    (instance.state.*Setter)(std::move(converted));
  });
}

// A getset entry for a read-write attribute read through a getter and assigned through
// a setter of the state.
template <class State, auto Getter, auto Setter, auto ToPython, auto FromPython>
constexpr PyGetSetDef read_write_attribute_with_setter(const char* name) {
  return {name, &read_attribute<State, Getter, ToPython>, &write_attribute_with_setter<State, Setter, FromPython>,
          nullptr, const_cast<char*>(name)};
}

// A getset entry for a read-only attribute.
template <class State, auto Field, auto ToPython>
constexpr PyGetSetDef read_only_attribute(const char* name) {
  return {name, &read_attribute<State, Field, ToPython>, nullptr, nullptr, nullptr};
}

}  // namespace vorn::python
