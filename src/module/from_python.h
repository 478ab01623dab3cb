#pragma once

// Conversion of Python values into the system's own values. Each converter either
// returns the value or sets a Python exception and throws PythonErrorRaised. Maps and
// sets are copied; nothing keeps a reference to the Python object.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/collections/seeded_hash.h"
#include "common/module_spec/module_location.h"
#include "module/py_ref.h"

namespace vorn::python {

// A str (subclasses accepted), as UTF-8.
std::string text_from_python(PyObject* object);

// True or False only: an attribute that switches a rule is not given other objects.
bool flag_from_python(PyObject* object);

// Anything os.fspath accepts; a str result is encoded with the file-system encoding.
std::filesystem::path path_from_python(PyObject* object);

// An int (subclasses accepted) or an object with __index__, as an unsigned 64-bit integer.
uint64_t count_from_python(PyObject* object);

// A list of paths (each as path_from_python takes it).
std::vector<std::filesystem::path> path_list_from_python(PyObject* object);

// A dict from text to text.
TextMap text_map_from_python(PyObject* object);

// A dict from text to count.
CountMap count_map_from_python(PyObject* object);

// A set or frozenset of texts.
TextSet text_set_from_python(PyObject* object);

// A Python version as "3.11", or the empty text; any other text is a ValueError.
std::string python_version_from_python(PyObject* object);

// A list of (text, path) tuples: module specs and their files.
std::vector<vorn::module_spec::ModuleLocation> module_location_list_from_python(PyObject* object);

// A dict from (text, path) tuples to text or None.
vorn::module_spec::FileMap file_map_from_python(PyObject* object);

}  // namespace vorn::python
