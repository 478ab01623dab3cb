// FileCollector as Python sees it.

#include "bundle/file_collector/file_collector.h"
#include "common/module_spec/get_file_for_module_spec.h"
#include "module/class_members.h"
#include "module/classes.h"
#include "module/from_python.h"
#include "module/to_python.h"

namespace vorn::python {

namespace {

using vorn::bundle::FileCollector;

// A frozenset of (str, pathlib.Path) tuples, the keys of collected_files.
PyRef location_set_to_python(const vorn::bundle::ModuleLocationSet& locations) {
  // A new frozenset may be filled through PySet_Add as long as no other code has seen it, so it is
  // built completely here before it is returned. An empty input gives an empty frozenset.
  PyRef set = check(PyFrozenSet_New(nullptr));
  for (const vorn::module_spec::ModuleLocation& location : locations) {
    PyRef name = text_to_python(location.name);
    PyRef path = path_to_python(location.path);
    // The tuple takes its own references to both parts, so name and path can drop theirs at the
    // end of each pass.
    PyRef key = check(PyTuple_Pack(2, name.get(), path.get()));
    // Adding hashes the tuple and with it the Path, which can fail; the Python exception already
    // set is then carried out by the throw.
    if (PySet_Add(set.get(), key.get()) < 0) throw_python_error();
  }
  return set;
}

// A list of (pathlib.Path, int, str) tuples: file, line, the call as written.
PyRef unresolved_imports_to_python(const std::vector<vorn::bundle::UnresolvedImportAt>& imports) {
  // The list starts empty and grows by appending, so a conversion that throws midway leaves no
  // unfilled slot behind. Items keep the order of the vector.
  PyRef list = check(PyList_New(0));
  for (const vorn::bundle::UnresolvedImportAt& unresolved : imports) {
    PyRef path = path_to_python(unresolved.path);
    PyRef line = count_to_python(unresolved.line);
    PyRef expression = text_to_python(unresolved.expression);
    PyRef item = check(PyTuple_Pack(3, path.get(), line.get(), expression.get()));
    // PyList_Append takes its own reference, so item still releases the one it holds.
    if (PyList_Append(list.get(), item.get()) < 0) throw_python_error();
  }
  return list;
}

// A list of (str, path, int) tuples: module, file, offset of the function's `def`.
std::vector<FileCollector::FunctionInUse> functions_from_python(PyObject* object) {
  // Subclasses of list pass, while a tuple or another iterable is refused. The exception has to be
  // set before throw_python_error, which only carries it out.
  if (!PyList_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "expected a list of (module, path, offset) tuples");
    throw_python_error();
  }
  std::vector<FileCollector::FunctionInUse> functions;
  for (Py_ssize_t index = 0; index < PyList_GET_SIZE(object); ++index) {
    PyObject* item = PyList_GET_ITEM(object, index);
    // The tuple check comes first because PyTuple_GET_SIZE does not check its argument. A pair
    // such as ("a", "a.py") stops here with the same message as an object that is not a list.
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 3) {
      PyErr_SetString(PyExc_TypeError, "expected a list of (module, path, offset) tuples");
      throw_python_error();
    }
    // Braces evaluate their parts from left to right, so the module is converted first, then the
    // path, then the offset, and the first bad one decides the exception. A negative offset ends
    // in an OverflowError.
    functions.push_back(FileCollector::FunctionInUse{text_from_python(PyTuple_GET_ITEM(item, 0)),
                                                     path_from_python(PyTuple_GET_ITEM(item, 1)),
                                                     static_cast<size_t>(count_from_python(PyTuple_GET_ITEM(item, 2)))});
  }
  return functions;
}

// The order of these names fixes the indexes used in construct: package is argument 0 and
// import_aliases is argument 1. Reordering one without the other would swap the values.
constexpr std::string_view kConstructorParameters[] = {"package", "import_aliases"};
constexpr Signature kConstructor{"FileCollector.__new__()", kConstructorParameters};

constexpr std::string_view kProcessModuleParameters[] = {"module_spec"};
constexpr Signature kProcessModule{"FileCollector._process_module()", kProcessModuleParameters};

// Both arguments are converted before the FileCollector is made, so a bad one raises without
// leaving a half-built object. Separate statements make package the first to be checked.
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return run_constructor<FileCollector>(type, kConstructor, args, kwargs, [](const BoundArguments& arguments) {
    std::string package = convert_argument(arguments, 0, text_from_python);
    TextMap import_aliases = convert_argument(arguments, 1, text_map_from_python);
    return FileCollector(std::move(package), std::move(import_aliases));
  });
}

// Returns None to Python; what the collector gathered is read through the attributes below. The
// lookup function is chosen anew in each call from stop_on_failed_lookup, so setting that
// attribute between two calls affects the second one.
PyObject* process_module(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<FileCollector>(
      self, kProcessModule, args, nargsf, kwnames, [](FileCollector& collector, const BoundArguments& arguments) {
        std::string module_spec = convert_argument(arguments, 0, text_from_python);
        collector.process_module(module_spec, collector.stop_on_failed_lookup
                                                  ? vorn::module_spec::get_file_for_module_spec_or_stop
                                                  : vorn::module_spec::get_file_for_module_spec);
        return none();
      });
}

constexpr std::string_view kFollowFunctionsParameters[] = {"functions"};
constexpr Signature kFollowFunctions{"FileCollector._follow_functions_in_use()", kFollowFunctionsParameters};

// Chooses the lookup by the same flag as process_module, so both entry points treat a failed
// lookup alike. Keep the two choices in step when changing either.
PyObject* follow_functions_in_use(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<FileCollector>(
      self, kFollowFunctions, args, nargsf, kwnames, [](FileCollector& collector, const BoundArguments& arguments) {
        // The whole list is converted before the collector is touched: a malformed fourth tuple
        // raises without the first three having been followed.
        std::vector<FileCollector::FunctionInUse> functions = convert_argument(arguments, 0, functions_from_python);
        collector.follow_functions_in_use(functions, collector.stop_on_failed_lookup
                                                         ? vorn::module_spec::get_file_for_module_spec_or_stop
                                                         : vorn::module_spec::get_file_for_module_spec);
        return none();
      });
}

// The flags must match the functions' parameters: an argument array, its count, and a tuple of
// keyword names. Python takes the text up to the "--" line as the signature shown by inspect, so
// parameter names there should agree with the arrays above. The null entry ends the table.
PyMethodDef methods[] = {
    {"_follow_functions_in_use", as_method(follow_functions_in_use), METH_FASTCALL | METH_KEYWORDS,
     "_follow_functions_in_use($self, functions)\n--\n\n"},
    {"_process_module", as_method(process_module), METH_FASTCALL | METH_KEYWORDS,
     "_process_module($self, module_spec)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Each entry names a field, the converter to Python and, if writable, the converter back.
// Assigning replaces the field with a converted copy, so later changes to the assigned dict or set
// do not reach the collector. collected_files and collected_modules read the same field, the
// second giving its keys only. target_python refuses text that is not a version, while
// target_platform takes any str that encodes as UTF-8.
PyGetSetDef attributes[] = {
    read_write_attribute<FileCollector, &FileCollector::package, text_to_python, text_from_python>("package"),
    read_write_attribute<FileCollector, &FileCollector::collected_files, file_map_to_python, file_map_from_python>(
        "collected_files"),
    read_only_attribute<FileCollector, &FileCollector::collected_files, file_map_keys_to_python>("collected_modules"),
    read_write_attribute<FileCollector, &FileCollector::collect_string_modules, flag_to_python, flag_from_python>(
        "collect_string_modules"),
    read_write_attribute<FileCollector, &FileCollector::defer_function_bodies, flag_to_python, flag_from_python>(
        "defer_function_bodies"),
    read_write_attribute<FileCollector, &FileCollector::target_python, text_to_python, python_version_from_python>(
        "target_python"),
    read_write_attribute<FileCollector, &FileCollector::target_platform, text_to_python, text_from_python>(
        "target_platform"),
    read_write_attribute<FileCollector, &FileCollector::skip_unrun_branches, flag_to_python, flag_from_python>(
        "skip_unrun_branches"),
    read_write_attribute<FileCollector, &FileCollector::stop_on_failed_lookup, flag_to_python, flag_from_python>(
        "stop_on_failed_lookup"),
    read_write_attribute<FileCollector, &FileCollector::max_module_bytes, count_to_python, count_from_python>(
        "max_module_bytes"),
    read_write_attribute<FileCollector, &FileCollector::bound_candidates_by_trace, flag_to_python, flag_from_python>(
        "bound_candidates_by_trace"),
    read_write_attribute<FileCollector, &FileCollector::traced_modules, text_set_to_python, text_set_from_python>(
        "traced_modules"),
    read_only_attribute<FileCollector, &FileCollector::candidates_not_traced, location_set_to_python>(
        "candidates_not_traced"),
    read_only_attribute<FileCollector, &FileCollector::computed_import_files, location_set_to_python>(
        "computed_import_files"),
    read_only_attribute<FileCollector, &FileCollector::string_module_files, location_set_to_python>(
        "string_module_files"),
    read_only_attribute<FileCollector, &FileCollector::unfound_modules, text_set_to_python>("unfound_modules"),
    read_only_attribute<FileCollector, &FileCollector::extension_twin_files, location_set_to_python>(
        "extension_twin_files"),
    read_only_attribute<FileCollector, &FileCollector::extension_modules_named, text_set_to_python>(
        "extension_modules_named"),
    read_only_attribute<FileCollector, &FileCollector::extension_strings, text_set_to_python>("extension_strings"),
    read_only_attribute<FileCollector, &FileCollector::opaque_extension_files, location_set_to_python>(
        "opaque_extension_files"),
    read_only_attribute<FileCollector, &FileCollector::unresolved_imports, unresolved_imports_to_python>(
        "unresolved_imports"),
    read_only_attribute<FileCollector, &FileCollector::collection_order, text_list_to_python>("collection_order"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Later calls return the type made by the first. The type keeps pointers into methods and
// attributes, so both tables must have static storage. The part of the name after the last dot
// becomes the class name, and a null result means that a Python exception is set.
PyTypeObject* file_collector_type() {
  return create_instance_type<FileCollector>("builtins.FileCollector", "FileCollector(package, import_aliases)\n--\n\n",
                                             construct, methods, attributes);
}

}  // namespace vorn::python
