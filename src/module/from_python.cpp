/*
 * Turns Python objects into C++ strings, flags, paths, counts and containers, leaving by exception
 * when an object does not fit. The container converters check the outer type, walk the entries and
 * hand each part to one of the scalar converters, so a bad entry discards the partly built result.
 * Dicts share one walk that notices changes made during it, and lists share another that follows
 * the current size. Module text takes a separate route from other text, because it must be able to
 * give back bytes that were not UTF-8.
 */
#include "module/from_python.h"

#include <utility>

#include "common/errors/fatal_error.h"
#include "module/python_error.h"
#include "treeshake/references_counter/run_target.h"

namespace vorn::python {

namespace {

// Calls visit(key, value) for every entry of a dict, holding a reference to both while
// the visit runs. A visit may run Python code (__fspath__, __index__) that changes the
// dict; that abandons the conversion with a fatal error, as iterating a changing dict
// gives no meaningful result.
template <class Visit>
void for_each_dict_entry(PyObject* dict, Visit visit) {
  const Py_ssize_t size_at_start = PyDict_GET_SIZE(dict);
  Py_ssize_t remaining = size_at_start;
  Py_ssize_t position = 0;
  while (true) {
    // Checked before each step, including the one that finds the end, so a size change made by the
    // last visit is caught too.
    if (PyDict_GET_SIZE(dict) != size_at_start) fail("dictionary changed size during iteration");
    // With two entries remaining goes 2, 1, 0, and the third PyDict_Next finds nothing and
    // returns. If a key was swapped for another at equal size, that third call may yield an entry;
    // remaining is then -1 and the next pass stops here.
    if (remaining == -1) fail("dictionary keys changed during iteration");
    PyObject* borrowed_key;
    PyObject* borrowed_value;
    const bool has_entry = PyDict_Next(dict, &position, &borrowed_key, &borrowed_value);
    --remaining;
    if (!has_entry) return;
    PyRef key = PyRef::borrow(borrowed_key);
    PyRef value = PyRef::borrow(borrowed_value);
    visit(key.get(), value.get());
  }
}

void require_dict(PyObject* object) {
  if (!PyDict_Check(object)) throw_cast_error(object, "dict");
}

// The inverse of the source texts given to Python: lone surrogates from bytes that were
// not UTF-8 go back to those bytes.
std::string source_text_from_python(PyObject* object) {
  if (!PyUnicode_Check(object)) throw_cast_error(object, "str");
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size)) return std::string(utf8, static_cast<size_t>(size));
  // Only an encoding failure leads to the second attempt; others, such as running out of memory,
  // are passed on.
  if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw_python_error();
  PyErr_Clear();
  // A surrogate from U+DC80 to U+DCFF becomes one byte, for example U+DCE9 becomes 0xE9. Other
  // lone surrogates still fail, and check throws.
  PyRef bytes = check(PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape"));
  return std::string(PyBytes_AS_STRING(bytes.get()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.get())));
}

}  // namespace

// Strict, unlike source_text_from_python: a lone surrogate raises. The explicit size keeps text
// with embedded null characters whole.
std::string text_from_python(PyObject* object) {
  if (!PyUnicode_Check(object)) throw_cast_error(object, "str");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (utf8 == nullptr) throw_python_error();
  return std::string(utf8, static_cast<size_t>(size));
}

// The integers 0 and 1 are refused. Comparing identity is enough, as True is a single object.
bool flag_from_python(PyObject* object) {
  if (!PyBool_Check(object)) throw_cast_error(object, "bool");
  return object == Py_True;
}

std::filesystem::path path_from_python(PyObject* object) {
  PyRef fspath = check(PyOS_FSPath(object));
  // os.fspath gives str or bytes; bytes are used as they are, without encoding.
  PyRef bytes = PyUnicode_Check(fspath.get()) ? check(PyUnicode_EncodeFSDefault(fspath.get())) : std::move(fspath);
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) throw_python_error();
  return std::filesystem::path(std::string(data, static_cast<size_t>(size)));
}

uint64_t count_from_python(PyObject* object) {
  PyRef integer = PyLong_Check(object) ? PyRef::borrow(object) : check(PyNumber_Index(object));
  const unsigned long long count = PyLong_AsUnsignedLongLong(integer.get());
  // The value -1 cast to unsigned is also the valid count 18446744073709551615, so only a pending
  // exception tells failure apart. Negative and larger integers raise OverflowError.
  if (count == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_python_error();
  return count;
}

TextMap text_map_from_python(PyObject* object) {
  require_dict(object);
  TextMap map;
  for_each_dict_entry(object, [&](PyObject* key, PyObject* value) {
    // Converted in its own statement because the order of evaluating call arguments is not fixed;
    // a bad key is thus reported before a bad value.
    std::string text_key = text_from_python(key);
    map.insert_or_assign(std::move(text_key), text_from_python(value));
  });
  return map;
}

CountMap count_map_from_python(PyObject* object) {
  require_dict(object);
  CountMap map;
  for_each_dict_entry(object, [&](PyObject* key, PyObject* value) {
    std::string text_key = text_from_python(key);
    map.insert_or_assign(std::move(text_key), count_from_python(value));
  });
  return map;
}

namespace {

// A list, each item as `convert` takes it.
template <class Convert>
auto list_from_python(PyObject* object, Convert convert) {
  if (!PyList_Check(object)) throw_cast_error(object, "list");
  std::vector<decltype(convert(object))> items;
  items.reserve(static_cast<size_t>(PyList_GET_SIZE(object)));
  // The size is read again on each pass, so a list shortened by a conversion is not read past its
  // end.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(object); ++i) {
    // Held while converted: os.fspath may run code that changes the list.
    PyRef item = PyRef::borrow(PyList_GET_ITEM(object, i));
    items.push_back(convert(item.get()));
  }
  return items;
}

// A (text, path) tuple.
vorn::module_spec::ModuleLocation module_location_from_python(PyObject* object) {
  if (!PyTuple_Check(object)) throw_cast_error(object, "tuple");
  const Py_ssize_t length = PyTuple_GET_SIZE(object);
  if (length != 2) {
    PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", length);
    throw_python_error();
  }
  vorn::module_spec::ModuleLocation location;
  location.name = text_from_python(PyTuple_GET_ITEM(object, 0));
  location.path = path_from_python(PyTuple_GET_ITEM(object, 1));
  return location;
}

}  // namespace

std::vector<std::filesystem::path> path_list_from_python(PyObject* object) {
  return list_from_python(object, path_from_python);
}

std::vector<vorn::module_spec::ModuleLocation> module_location_list_from_python(PyObject* object) {
  return list_from_python(object, module_location_from_python);
}

std::string python_version_from_python(PyObject* object) {
  std::string text = text_from_python(object);
  // The empty text skips the parser. Accepted text is returned as written, not normalised.
  if (!text.empty() && !vorn::treeshake::parse_python_version(text)) {
    PyErr_SetString(PyExc_ValueError, "expected a Python version such as \"3.11\", or an empty string");
    throw_python_error();
  }
  return text;
}

TextSet text_set_from_python(PyObject* object) {
  if (!PyAnySet_Check(object)) throw_cast_error(object, "set");
  TextSet set;
  PyRef iterator = check(PyObject_GetIter(object));
  // PyIter_Next returns null both at the end and on an error, so the check after the loop is what
  // keeps a failed iteration from passing as a complete set.
  while (PyRef member = PyRef::steal(PyIter_Next(iterator.get()))) {
    set.insert(text_from_python(member.get()));
  }
  if (PyErr_Occurred()) throw_python_error();
  return set;
}

vorn::module_spec::FileMap file_map_from_python(PyObject* object) {
  require_dict(object);
  vorn::module_spec::FileMap map;
  for_each_dict_entry(object, [&](PyObject* key, PyObject* value) {
    vorn::module_spec::ModuleLocation location = module_location_from_python(key);
    std::optional<std::string> text;
    // None leaves the optional empty, which stays distinct from an empty str.
    if (value != Py_None) text = source_text_from_python(value);
    // Keys that differ in Python can become one location: ("a", "x.py") and ("a", Path("x.py"))
    // do, and the later entry wins.
    map.insert_or_assign(std::move(location), std::move(text));
  });
  return map;
}

}  // namespace vorn::python
