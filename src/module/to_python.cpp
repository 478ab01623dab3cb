/*
 * Builds new Python objects from C++ text, flags, counts, paths and containers of them. A null
 * result or a negative status from the C API becomes PythonErrorRaised, and the PyRef handles then
 * release whatever was half built. Containers are filled through the scalar converters, and both
 * file map conversions share one template that differs only in how a value is made. The calling
 * thread must hold the interpreter's lock throughout.
 */
#include "module/to_python.h"

#include "module/python_error.h"

namespace vorn::python {

namespace {

// Each call goes through the import system, so code that converts many paths should fetch the
// class once and use path_to_python_with.
PyRef path_class() {
  PyRef pathlib = check(PyImport_ImportModule("pathlib"));
  return check(PyObject_GetAttrString(pathlib.get(), "Path"));
}

PyRef path_to_python_with(PyObject* path_type, const std::filesystem::path& path) {
  const std::string& native = path.native();
  PyRef text = check(PyUnicode_DecodeFSDefaultAndSize(native.data(), static_cast<Py_ssize_t>(native.size())));
  return check(PyObject_CallOneArg(path_type, text.get()));
}

// PyDict_SetItem takes its own references, so temporaries may be passed as key and value.
void set_item(PyObject* dict, const PyRef& key, const PyRef& value) {
  if (PyDict_SetItem(dict, key.get(), value.get()) < 0) throw_python_error();
}

// A module's source text may hold bytes that are not UTF-8 in its comments, as CPython
// allows; they become lone surrogates, as os.fsdecode makes them of file names, so that
// the text encodes back to the same bytes.
PyRef source_text_to_python(std::string_view text) {
  return check(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape"));
}

}  // namespace

PyRef text_to_python(std::string_view text) {
  // Decodes strictly: bytes that are not UTF-8 raise UnicodeDecodeError, where
  // source_text_to_python would keep them.
  return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

PyRef flag_to_python(bool flag) { return PyRef::borrow(flag ? Py_True : Py_False); }

PyRef text_list_to_python(const std::vector<std::string>& texts) {
  // The slots start out null, and each is filled before the list is returned. If a conversion
  // throws midway, releasing the list copes with the null ones.
  PyRef list = check(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  for (size_t index = 0; index < texts.size(); ++index) {
    // PyList_SET_ITEM steals the reference.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(index), text_to_python(texts[index]).release());
  }
  return list;
}

PyRef text_set_to_python(const TextSet& texts) {
  // A frozenset may be filled with PySet_Add only while it is new and no other code has seen it.
  PyRef set = check(PyFrozenSet_New(nullptr));
  for (const std::string& text : texts) {
    if (PySet_Add(set.get(), text_to_python(text).get()) < 0) throw_python_error();
  }
  return set;
}

PyRef path_to_python(const std::filesystem::path& path) {
  PyRef path_type = path_class();
  return path_to_python_with(path_type.get(), path);
}

PyRef count_to_python(uint64_t count) { return check(PyLong_FromUnsignedLongLong(count)); }

void add_count_to_python_dict(PyObject* dict, std::string_view name, uint64_t count) {
  set_item(dict, text_to_python(name), count_to_python(count));
}

namespace {

// A new dict from the map's keys as (str, pathlib.Path) tuples to value_of(text).
template <class ValueOf>
PyRef file_map_to_python_with(const vorn::module_spec::FileMap& map, ValueOf value_of) {
  PyRef path_type = path_class();
  PyRef dict = check(PyDict_New());
  for (const auto& [location, text] : map) {
    PyRef name = text_to_python(location.name);
    PyRef path = path_to_python_with(path_type.get(), location.path);
    PyRef key = check(PyTuple_Pack(2, name.get(), path.get()));
    set_item(dict.get(), key, value_of(text));
  }
  return dict;
}

}  // namespace

PyRef file_map_to_python(const vorn::module_spec::FileMap& map) {
  return file_map_to_python_with(map, [](const std::optional<std::string>& text) {
    // Only a missing text becomes None; an empty one becomes "".
    return text ? source_text_to_python(*text) : PyRef::borrow(Py_None);
  });
}

PyRef file_map_keys_to_python(const vorn::module_spec::FileMap& map) {
  return file_map_to_python_with(map, [](const std::optional<std::string>& text) {
    return flag_to_python(text.has_value());
  });
}

}  // namespace vorn::python
