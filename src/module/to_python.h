#pragma once

// Conversion of the system's values into new Python objects. Each converter returns a
// new reference, or sets a Python exception and throws PythonErrorRaised.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/collections/seeded_hash.h"
#include "common/module_spec/module_location.h"
#include "module/py_ref.h"

namespace vorn::python {

PyRef text_to_python(const std::string& text);

// A new pathlib.Path of the path decoded with the file-system encoding.
PyRef path_to_python(const std::filesystem::path& path);

PyRef count_to_python(uint64_t count);

// A new dict from str to int.
PyRef count_map_to_python(const CountMap& map);

// A new dict from (str, pathlib.Path) tuples to str or None.
PyRef file_map_to_python(const vorn::module_spec::FileMap& map);

}  // namespace vorn::python
