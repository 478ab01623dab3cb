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

constexpr std::string_view kConstructorParameters[] = {"package", "import_aliases"};
constexpr Signature kConstructor{"FileCollector.__new__()", kConstructorParameters};

constexpr std::string_view kProcessModuleParameters[] = {"module_spec"};
constexpr Signature kProcessModule{"FileCollector._process_module()", kProcessModuleParameters};

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return run_constructor<FileCollector>(type, kConstructor, args, kwargs, [](const BoundArguments& arguments) {
    std::string package = convert_argument(arguments, 0, text_from_python);
    TextMap import_aliases = convert_argument(arguments, 1, text_map_from_python);
    return FileCollector(std::move(package), std::move(import_aliases));
  });
}

PyObject* process_module(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<FileCollector>(
      self, kProcessModule, args, nargsf, kwnames, [](FileCollector& collector, const BoundArguments& arguments) {
        std::string module_spec = convert_argument(arguments, 0, text_from_python);
        collector.process_module(module_spec, vorn::module_spec::get_file_for_module_spec);
        return none();
      });
}

PyMethodDef methods[] = {
    {"_process_module", as_method(process_module), METH_FASTCALL | METH_KEYWORDS,
     "_process_module($self, module_spec)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef attributes[] = {
    read_write_attribute<FileCollector, &FileCollector::package, text_to_python, text_from_python>("package"),
    read_write_attribute<FileCollector, &FileCollector::collected_files, file_map_to_python, file_map_from_python>(
        "collected_files"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* file_collector_type() {
  return create_instance_type<FileCollector>("builtins.FileCollector", "FileCollector(package, import_aliases)\n--\n\n",
                                             construct, methods, attributes);
}

}  // namespace vorn::python
