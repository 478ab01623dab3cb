/*
 * Matches the arguments of a Python call to the parameters of a Signature and yields one borrowed
 * pointer per parameter, or a pending TypeError and a C++ exception. The two public functions only
 * bring their calling convention into a common form, a span of positional values and a list of
 * name and value pairs. Both then hand over to bind, so the checks and messages are the same for
 * constructors and methods. No reference counts are changed, so the caller's arguments must
 * outlive the result.
 */
#include "module/argument_binding.h"

#include <algorithm>
#include <string>

#include "module/python_error.h"

namespace vorn::python {

namespace {

// Both pointers are borrowed from the call's name tuple, argument array or dict.
struct KeywordArgument {
  PyObject* name;
  PyObject* value;
};

// 'a'; 'a' and 'b'; 'a', 'b', and 'c' (as CPython lists missing arguments).
std::string quoted_name_list(const std::vector<std::string_view>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // The comma appears only from three names on: two give 'a' and 'b', three give 'a', 'b', and
      // 'c'.
      if (names.size() > 2) list += ",";
      list += i + 1 == names.size() ? " and " : " ";
    }
    list += "'";
    list += names[i];
    list += "'";
  }
  return list;
}

[[noreturn]] void throw_type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  throw_python_error();
}

std::string full_name(const Signature& signature) { return std::string(signature.full_name); }

// The one binding rule: positional values first, then keywords in the order given,
// then the check that nothing is missing.
BoundArguments bind(const Signature& signature, std::span<PyObject* const> positional,
                    std::span<const KeywordArgument> keywords) {
  const size_t parameter_count = signature.parameters.size();
  // Also the limit for positional values: with three parameters and optional_from 2, a third
  // positional value is refused. The default SIZE_MAX is cut down to the parameter count.
  const size_t required_count = std::min(parameter_count, signature.optional_from);
  if (positional.size() > required_count) {
    throw_type_error(full_name(signature) + " takes " + std::to_string(required_count) +
                     " positional arguments but " + std::to_string(positional.size()) + " " +
                     (positional.size() == 1 ? "was" : "were") + " given");
  }
  std::vector<PyObject*> values(parameter_count, nullptr);
  for (size_t i = 0; i < positional.size(); ++i) values[i] = positional[i];

  for (const KeywordArgument& keyword : keywords) {
    // parameter_count serves as "not found"; a name that is not a str keeps it and is reported as
    // unexpected.
    size_t index = parameter_count;
    if (PyUnicode_Check(keyword.name)) {
      for (size_t i = 0; i < parameter_count; ++i) {
        const std::string_view parameter = signature.parameters[i];
        if (PyUnicode_EqualToUTF8AndSize(keyword.name, parameter.data(), static_cast<Py_ssize_t>(parameter.size()))) {
          index = i;
          break;
        }
      }
    }
    if (index == parameter_count) {
      std::string prefix = full_name(signature);
      PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", prefix.c_str(), keyword.name);
      throw_python_error();
    }
    // Null marks a parameter not yet filled, so this catches a keyword that repeats a positional
    // value as well as a repeated keyword.
    if (values[index] != nullptr) {
      throw_type_error(full_name(signature) + " got multiple values for argument '" +
                       std::string(signature.parameters[index]) + "'");
    }
    values[index] = keyword.value;
  }

  // Runs after the keywords, as they may fill required parameters too. Optional ones are not
  // checked and stay null.
  std::vector<std::string_view> missing;
  for (size_t i = 0; i < required_count; ++i) {
    if (values[i] == nullptr) missing.push_back(signature.parameters[i]);
  }
  if (!missing.empty()) {
    throw_type_error(full_name(signature) + " missing " + std::to_string(missing.size()) + " required positional " +
                     (missing.size() == 1 ? "argument" : "arguments") + ": " + quoted_name_list(missing));
  }
  // The result keeps a reference to the signature, which must therefore outlive it.
  return BoundArguments(signature, std::move(values));
}

}  // namespace

BoundArguments bind_vectorcall_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargsf,
                                         PyObject* kwnames) {
  // nargsf may carry a flag bit beside the count, which the macro masks off.
  const size_t positional_count = static_cast<size_t>(PyVectorcall_NARGS(nargsf));
  std::vector<KeywordArgument> keywords;
  if (kwnames != nullptr) {
    const Py_ssize_t keyword_count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < keyword_count; ++i) {
      // Keyword values follow the positional ones: for f(x, y=1), args holds x and 1, and name 0
      // pairs with args[1].
      keywords.push_back({PyTuple_GET_ITEM(kwnames, i), args[positional_count + static_cast<size_t>(i)]});
    }
  }
  return bind(signature, std::span<PyObject* const>(args, positional_count), keywords);
}

BoundArguments bind_tuple_arguments(const Signature& signature, PyObject* args, PyObject* kwargs) {
  std::vector<PyObject*> positional;
  const Py_ssize_t positional_count = PyTuple_GET_SIZE(args);
  for (Py_ssize_t i = 0; i < positional_count; ++i) positional.push_back(PyTuple_GET_ITEM(args, i));
  std::vector<KeywordArgument> keywords;
  if (kwargs != nullptr) {
    Py_ssize_t position = 0;
    PyObject* name;
    PyObject* value;
    while (PyDict_Next(kwargs, &position, &name, &value)) keywords.push_back({name, value});
  }
  return bind(signature, positional, keywords);
}

}  // namespace vorn::python
