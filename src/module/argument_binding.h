#pragma once

// Binds the arguments of a constructor or method call to its parameters, by position
// and by keyword, with CPython's messages. Every parameter is positional-or-keyword and
// required, but for keyword-only ones at the end that may be left out, so a signature is
// its full name, its parameter names and where the optional ones begin.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "module/py_ref.h"

namespace vorn::python {

struct Signature {
  // As messages name the callable: "FileCollector.__new__()", "NodesRemover.process_module()".
  std::string_view full_name;
  std::span<const std::string_view> parameters;
  // The parameters from here on are keyword-only and may be left out (their values are
  // then null).
  size_t optional_from = SIZE_MAX;
};

// The arguments in parameter order; borrowed from the call, which outlives them.
class BoundArguments {
 public:
  BoundArguments(const Signature& signature, std::vector<PyObject*> values)
      : signature_(signature), values_(std::move(values)) {}

  PyObject* operator[](size_t index) const { return values_[index]; }
  std::string_view name(size_t index) const { return signature_.parameters[index]; }

 private:
  const Signature& signature_;
  std::vector<PyObject*> values_;
};

// Arguments as a vectorcall passes them: nargs positional values, then one value per
// name of kwnames (which may be null).
BoundArguments bind_vectorcall_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargsf,
                                         PyObject* kwnames);

// Arguments as tp_new receives them: a tuple and a dict (which may be null).
BoundArguments bind_tuple_arguments(const Signature& signature, PyObject* args, PyObject* kwargs);

}  // namespace vorn::python
