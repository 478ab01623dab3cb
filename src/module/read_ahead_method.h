#pragma once

// read_ahead(source_paths), as the counter offers it: the files it will visit, in order,
// for worker threads to read and parse ahead of it. (The remover's own also lets go of
// the counter it reads.)

#include "module/class_members.h"
#include "module/from_python.h"

namespace vorn::python {

inline constexpr std::string_view kReadAheadParameters[] = {"source_paths"};
inline constexpr const char* kReadAheadDoc = "read_ahead($self, source_paths)\n--\n\n";

template <class State, const Signature& kSignature>
PyObject* read_ahead_method(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<State>(self, kSignature, args, nargsf, kwnames, [](State& state, const BoundArguments& arguments) {
    state.read_ahead(convert_argument(arguments, 0, path_list_from_python));
    return none();
  });
}

}  // namespace vorn::python
