#pragma once

// Converting an argument or an assigned attribute value: a TypeError from the
// conversion becomes "argument '<name>': <message>" with the original as __cause__;
// any other exception passes unchanged.

#include <string_view>
#include <utility>

#include "module/argument_binding.h"
#include "module/python_error.h"

namespace vorn::python {

// Replaces the pending exception by the argument error when it is a TypeError.
void wrap_pending_type_error(std::string_view parameter_name);

template <class Converter>
auto convert_argument(std::string_view parameter_name, PyObject* value, Converter convert) {
  try {
    return convert(value);
  } catch (const PythonErrorRaised&) {
    wrap_pending_type_error(parameter_name);
    throw;
  }
}

template <class Converter>
auto convert_argument(const BoundArguments& arguments, size_t index, Converter convert) {
  return convert_argument(arguments.name(index), arguments[index], std::move(convert));
}

}  // namespace vorn::python
