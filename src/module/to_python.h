#pragma once

// Conversion of the system's values into new Python objects. Each converter returns a
// new reference, or sets a Python exception and throws PythonErrorRaised.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/collections/seeded_hash.h"
#include "common/module_spec/module_location.h"
#include "module/py_ref.h"
#include "module/python_error.h"

namespace vorn::python {

PyRef text_to_python(std::string_view text);

PyRef flag_to_python(bool flag);

// A new pathlib.Path of the path decoded with the file-system encoding.
PyRef path_to_python(const std::filesystem::path& path);

PyRef count_to_python(uint64_t count);

// A new list of str.
PyRef text_list_to_python(const std::vector<std::string>& texts);

// A new frozenset of str.
PyRef text_set_to_python(const TextSet& texts);

// Adds name: count to a dict.
void add_count_to_python_dict(PyObject* dict, std::string_view name, uint64_t count);

// A new dict from str to int, from a CountMap or any other range of (name, count) pairs.
template <class Counts>
PyRef count_map_to_python(const Counts& counts) {
  PyRef dict = check(PyDict_New());
  for (const auto& [name, count] : counts) add_count_to_python_dict(dict.get(), name, count);
  return dict;
}

// A new dict from (str, pathlib.Path) tuples to str or None.
PyRef file_map_to_python(const vorn::module_spec::FileMap& map);

// The keys of the map, each with True when it has a text: what the map says without the
// cost of converting every text.
PyRef file_map_keys_to_python(const vorn::module_spec::FileMap& map);

}  // namespace vorn::python
