// The host callback that locates modules. Host files (*_host.cpp) are compiled into the
// extension module only; with it, they are the only code that includes Python.h.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/errors/fatal_error.h"
#include "common/errors/python_exception_value.h"
#include "common/host/owned_object.h"
#include "common/module_spec/get_file_for_module_spec.h"

namespace vorn::module_spec {

namespace {

using host::OwnedObject;

// The text of a str as UTF-8; a value of another type is a TypeError. Nothing, with
// the Python error set, on failure.
std::optional<std::string> take_as_text(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    OwnedObject type_name(PyType_GetQualName(Py_TYPE(value)));
    if (type_name) PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as 'str'", type_name.get());
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (!data) return std::nullopt;
  return std::string(data, static_cast<size_t>(size));
}

// The path of a str as the file system names it: encoded with the file-system encoding,
// so that a name os.fsdecode made of bytes that are not UTF-8 gives those bytes back. A
// value of another type is a TypeError. Nothing, with the Python error set, on failure.
std::optional<std::filesystem::path> take_as_path(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    OwnedObject type_name(PyType_GetQualName(Py_TYPE(value)));
    if (type_name) PyErr_Format(PyExc_TypeError, "'%U' object cannot be cast as 'str'", type_name.get());
    return std::nullopt;
  }
  OwnedObject bytes(PyUnicode_EncodeFSDefault(value));
  if (!bytes) return std::nullopt;
  return std::filesystem::path(std::string(PyBytes_AS_STRING(bytes.get()), static_cast<size_t>(PyBytes_GET_SIZE(bytes.get()))));
}

std::optional<std::string> get_text_attribute(PyObject* object, const char* name) {
  OwnedObject value(PyObject_GetAttrString(object, name));
  if (!value) return std::nullopt;
  return take_as_text(value.get());
}

// The host's module, as sys.modules holds it; through the import system only when it is
// not there yet. (PyImport_ImportModule goes through __import__ every time, which costs
// more than many a lookup, and the core asks once for every module it meets.)
PyObject* import_host_module() {
  OwnedObject name(PyUnicode_FromString("vorn.common.module_spec"));
  if (!name) return nullptr;
  PyObject* module = PyImport_GetModule(name.get());
  if (module || PyErr_Occurred()) return module;
  return PyImport_Import(name.get());
}

// The steps of the callback. Returns nothing either because the module has no file
// or, with the Python error set, because a step failed.
std::optional<ModuleLocation> ask_host(const std::string& module_spec) {
  OwnedObject host_module(import_host_module());
  if (!host_module) return std::nullopt;
  OwnedObject find_module_path(PyObject_GetAttrString(host_module.get(), "find_module_path"));
  if (!find_module_path) return std::nullopt;
  // Specs taken from string literals may hold lone surrogates.
  OwnedObject spec(PyUnicode_DecodeUTF8(module_spec.data(), static_cast<Py_ssize_t>(module_spec.size()), "surrogatepass"));
  if (!spec) return std::nullopt;
  OwnedObject result(PyObject_CallOneArg(find_module_path.get(), spec.get()));
  if (!result || result.get() == Py_None) return std::nullopt;
  OwnedObject origin_value(PyObject_GetAttrString(result.get(), "origin"));
  if (!origin_value || origin_value.get() == Py_None) return std::nullopt;
  std::optional<std::filesystem::path> origin = take_as_path(origin_value.get());
  if (!origin) return std::nullopt;
  std::optional<std::string> name = get_text_attribute(result.get(), "name");
  if (!name) return std::nullopt;
  return ModuleLocation{std::move(*name), std::move(*origin)};
}

// repr() of an object; a repr that raises is replaced by a placeholder.
std::string repr_text(PyObject* object) {
  OwnedObject repr(PyObject_Repr(object));
  std::optional<std::string> text = repr ? take_as_text(repr.get()) : std::nullopt;
  if (!text) {
    PyErr_Clear();
    return "<unrepresentable object>";
  }
  return *text;
}

// The traceback as CPython's traceback printer writes it, or nothing when the
// exception has none.
std::optional<std::string> traceback_text(PyObject* exception) {
  OwnedObject traceback(PyException_GetTraceback(exception));
  if (!traceback) return std::nullopt;
  OwnedObject io(PyImport_ImportModule("io"));
  OwnedObject buffer(io ? PyObject_CallMethod(io.get(), "StringIO", nullptr) : nullptr);
  if (buffer && PyTraceBack_Print(traceback.get(), buffer.get()) == 0) {
    OwnedObject printed(PyObject_CallMethod(buffer.get(), "getvalue", nullptr));
    std::optional<std::string> text = printed ? take_as_text(printed.get()) : std::nullopt;
    if (text) return text;
  }
  PyErr_Clear();
  return "<traceback could not be printed>";
}

// The whole line in as few writes as the descriptor allows; standard output that
// cannot be written stops the operation.
void write_to_standard_output(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(std::string("failed printing to stdout: ") + std::strerror(errno));
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// The exception as "Type: message" when its one argument is a str, the class named as
// its repr names it (builtins bare, others with their module); else empty.
std::string exception_summary(PyObject* exception) {
  OwnedObject arguments(PyObject_GetAttrString(exception, "args"));
  if (!arguments || !PyTuple_Check(arguments.get()) || PyTuple_GET_SIZE(arguments.get()) != 1 ||
      !PyUnicode_Check(PyTuple_GET_ITEM(arguments.get(), 0))) {
    PyErr_Clear();
    return {};
  }
  std::optional<std::string> text = take_as_text(PyTuple_GET_ITEM(arguments.get(), 0));
  OwnedObject module(PyType_GetModuleName(Py_TYPE(exception)));
  OwnedObject qualified_name(PyType_GetQualName(Py_TYPE(exception)));
  std::optional<std::string> module_name = module ? take_as_text(module.get()) : std::nullopt;
  std::optional<std::string> name = qualified_name ? take_as_text(qualified_name.get()) : std::nullopt;
  PyErr_Clear();
  if (!text || !name) return {};
  const std::string type = module_name && *module_name != "builtins" ? *module_name + "." + *name : *name;
  return type + ": " + *text;
}

struct TakenException {
  std::string debug;    // the debug rendering
  std::string summary;  // exception_summary
};

// Takes the raised exception out of the interpreter.
TakenException take_exception() {
  OwnedObject exception(PyErr_GetRaisedException());
  if (!exception) return {};
  std::string debug = render_exception_debug(repr_text(reinterpret_cast<PyObject*>(Py_TYPE(exception.get()))),
                                             repr_text(exception.get()), traceback_text(exception.get()));
  return {std::move(debug), exception_summary(exception.get())};
}

std::string take_exception_debug() { return take_exception().debug; }

// Takes the raised exception out of the interpreter and prints the not-found line.
void report_not_found(const std::string& module_spec) {
  std::string line = take_exception_debug();
  line.reserve(line.size() + module_spec.size() + 3);
  line += ", ";
  line += module_spec;
  line += '\n';
  write_to_standard_output(line);
}

}  // namespace

std::optional<ModuleLocation> get_file_for_module_spec(const std::string& module_spec) {
  std::optional<ModuleLocation> location = ask_host(module_spec);
  if (!location && PyErr_Occurred()) report_not_found(module_spec);
  return location;
}

std::optional<ModuleLocation> get_file_for_module_spec_or_stop(const std::string& module_spec) {
  std::optional<ModuleLocation> location = ask_host(module_spec);
  if (!location && PyErr_Occurred()) {
    TakenException taken = take_exception();
    fail("locating module " + python_str_repr(module_spec) + " failed: " + taken.debug,
         {.kind = "lookup_failed", .module = module_spec, .message = std::move(taken.summary)});
  }
  return location;
}

}  // namespace vorn::module_spec
