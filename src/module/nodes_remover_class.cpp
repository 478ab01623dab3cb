// NodesRemover as Python sees it.

#include <optional>
#include <string>
#include <vector>

#include "module/class_members.h"
#include "module/classes.h"
#include "module/from_python.h"
#include "module/instance.h"
#include "module/os_error.h"
#include "module/python_error.h"
#include "module/read_ahead_method.h"
#include "module/to_python.h"
#include "treeshake/nodes_remover/nodes_remover.h"
#include "treeshake/references_counter/references_counter.h"

namespace vorn::python {

namespace {

using vorn::treeshake::NodesRemover;
using vorn::treeshake::ReferencesCounter;

// How the remover writes the modules: keyword-only, by default the regenerated layout.
constexpr std::string_view kConstructorParameters[] = {"references_counts", "known_modules", "layout",
                                                       "keep_line_numbers", "strip", "strip_keeping_lines"};
constexpr Signature kConstructor{"NodesRemover.__new__()", kConstructorParameters, 2};

constexpr std::string_view kFromCounterParameters[] = {"counter", "known_modules", "layout", "keep_line_numbers",
                                                       "strip", "strip_keeping_lines"};
constexpr Signature kFromCounter{"NodesRemover.from_counter()", kFromCounterParameters, 2};

vorn::treeshake::Layout layout_from_python(PyObject* object) {
  std::string name = text_from_python(object);
  if (name == "preserve") return vorn::treeshake::Layout::Preserve;
  if (name == "regenerate") return vorn::treeshake::Layout::Regenerate;
  std::string message = "layout must be 'preserve' or 'regenerate', not '" + name + "'";
  PyErr_SetString(PyExc_ValueError, message.c_str());
  throw_python_error();
}

// The parts to strip, by their names; None for none.
vorn::treeshake::StripParts strip_parts_from_python(PyObject* object) {
  vorn::treeshake::StripParts parts;
  if (object == Py_None) return parts;
  for (const std::string& name : text_set_from_python(object)) {
    if (name == "docstrings") {
      parts.docstrings = true;
    } else if (name == "comments") {
      parts.comments = true;
    } else if (name == "blank-lines") {
      parts.blank_lines = true;
    } else if (name == "annotations") {
      parts.annotations = true;
    } else {
      std::string message =
          "strip takes 'docstrings', 'comments', 'blank-lines' and 'annotations', not '" + name + "'";
      PyErr_SetString(PyExc_ValueError, message.c_str());
      throw_python_error();
    }
  }
  return parts;
}

// The layout arguments from index 2 on, each left out or given.
vorn::treeshake::RemovalLayout removal_layout_of(const BoundArguments& arguments) {
  vorn::treeshake::RemovalLayout layout;
  if (arguments[2] != nullptr) layout.layout = convert_argument(arguments, 2, layout_from_python);
  if (arguments[3] != nullptr) layout.keep_line_numbers = convert_argument(arguments, 3, flag_from_python);
  if (arguments[4] != nullptr) layout.strip = convert_argument(arguments, 4, strip_parts_from_python);
  // What is stripped leaves empty lines: every kept line keeps its number.
  if (arguments[5] != nullptr) layout.strip.keeping_lines = convert_argument(arguments, 5, flag_from_python);
  return layout;
}

constexpr std::string_view kProcessModuleParameters[] = {"module_spec", "source_path"};
constexpr Signature kProcessModule{"NodesRemover.process_module()", kProcessModuleParameters};

PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return run_constructor<NodesRemover>(type, kConstructor, args, kwargs, [](const BoundArguments& arguments) {
    CountMap references_counts = convert_argument(arguments, 0, count_map_from_python);
    TextSet known_modules = convert_argument(arguments, 1, text_set_from_python);
    return NodesRemover(std::move(references_counts), known_modules, removal_layout_of(arguments));
  });
}

// A remover reading a counter's counts as they stand when it works, without making
// them a Python dict: the same remover as NodesRemover(counter.references_counts,
// known_modules). It holds the counter, and the counter cannot be changed while the
// remover works.
PyObject* from_counter(PyObject* type, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_entry_point([&] {
    BoundArguments arguments = bind_vectorcall_arguments(kFromCounter, args, nargsf, kwnames);
    TextSet known_modules = convert_argument(arguments, 1, text_set_from_python);
    vorn::treeshake::RemovalLayout layout = removal_layout_of(arguments);
    Instance<ReferencesCounter>& counter = receiver_instance<ReferencesCounter>(arguments[0]);
    SharedUse use(counter.access);
    NodesRemover remover(counter.state.counts(), known_modules, layout);
    PyRef object = new_instance<NodesRemover>(reinterpret_cast<PyTypeObject*>(type), std::move(remover));
    reinterpret_cast<Instance<NodesRemover>*>(object.get())->borrowed_from = Py_NewRef(arguments[0]);
    return object;
  });
}

// A remover reading a counter's counts keeps the counter in shared use for as long as its
// workers may read them between calls (the counter cannot be changed meanwhile): taken
// before the workers start, given back once they are gone.
void let_go_of_counter_unless_rewriting_ahead(PyObject* self, const NodesRemover& remover) {
  Instance<NodesRemover>& instance = receiver_instance<NodesRemover>(self);
  if (!remover.rewrites_ahead()) instance.borrowed_use.reset();
}

// Lets other threads run Python while the operation runs in C++ alone; takes the
// interpreter back on every path, exceptions included.
class InterpreterReleased {
 public:
  InterpreterReleased() : state_(PyEval_SaveThread()) {}
  InterpreterReleased(const InterpreterReleased&) = delete;
  InterpreterReleased& operator=(const InterpreterReleased&) = delete;
  ~InterpreterReleased() { PyEval_RestoreThread(state_); }

 private:
  PyThreadState* state_;
};

PyObject* process_module(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<NodesRemover>(
      self, kProcessModule, args, nargsf, kwnames, [self](NodesRemover& remover, const BoundArguments& arguments) {
        std::string module_spec = convert_argument(arguments, 0, text_from_python);
        std::filesystem::path source_path = convert_argument(arguments, 1, path_from_python);
        // The counts read stay as they are meanwhile: the counter is in shared use.
        PyObject* counter = receiver_instance<NodesRemover>(self).borrowed_from;
        std::optional<SharedUse> counter_use;
        if (counter != nullptr) counter_use.emplace(receiver_instance<ReferencesCounter>(counter).access);
        // Reading, parsing, rewriting and writing one file touch no Python object: other
        // threads run meanwhile.
        IoStatus status = [&] {
          InterpreterReleased released;
          return remover.process_module(module_spec, source_path);
        }();
        let_go_of_counter_unless_rewriting_ahead(self, remover);
        value_or_throw_os_error(std::move(status));
        return none();
      });
}

constexpr Signature kStripModule{"NodesRemover.strip_module()", kProcessModuleParameters};

// A module left unshaken, stripped only (see NodesRemover::strip_module): whether it
// was written.
PyObject* strip_module(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<NodesRemover>(
      self, kStripModule, args, nargsf, kwnames, [self](NodesRemover& remover, const BoundArguments& arguments) {
        std::string module_spec = convert_argument(arguments, 0, text_from_python);
        std::filesystem::path source_path = convert_argument(arguments, 1, path_from_python);
        IoResult<bool> written = [&] {
          InterpreterReleased released;
          return remover.strip_module(module_spec, source_path);
        }();
        let_go_of_counter_unless_rewriting_ahead(self, remover);
        return flag_to_python(value_or_throw_os_error(std::move(written)));
      });
}

constexpr Signature kReadAhead{"NodesRemover.read_ahead()", kReadAheadParameters};

PyObject* read_ahead(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<NodesRemover>(
      self, kReadAhead, args, nargsf, kwnames, [self](NodesRemover& remover, const BoundArguments& arguments) {
        remover.read_ahead(convert_argument(arguments, 0, path_list_from_python));
        let_go_of_counter_unless_rewriting_ahead(self, remover);
        return none();
      });
}

constexpr std::string_view kReadAheadModulesParameters[] = {"modules"};
constexpr Signature kReadAheadModules{"NodesRemover.read_ahead_modules()", kReadAheadModulesParameters};

// read_ahead for (module_spec, source_path) pairs: the workers rewrite the modules too.
PyObject* read_ahead_modules(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<NodesRemover>(
      self, kReadAheadModules, args, nargsf, kwnames, [self](NodesRemover& remover, const BoundArguments& arguments) {
        std::vector<module_spec::ModuleLocation> modules =
            convert_argument(arguments, 0, module_location_list_from_python);
        // The counter is taken for shared use before any worker reads it.
        Instance<NodesRemover>& instance = receiver_instance<NodesRemover>(self);
        if (instance.borrowed_from != nullptr && !instance.borrowed_use) {
          instance.borrowed_use.emplace(receiver_instance<ReferencesCounter>(instance.borrowed_from).access);
        }
        remover.read_ahead_modules(modules);
        let_go_of_counter_unless_rewriting_ahead(self, remover);
        return none();
      });
}

PyMethodDef methods[] = {
    {"from_counter", as_method(from_counter), METH_FASTCALL | METH_KEYWORDS | METH_CLASS,
     "from_counter($type, counter, known_modules, *, layout='regenerate', keep_line_numbers=False, strip=None, strip_keeping_lines=False)\n--\n\n"},
    {"process_module", as_method(process_module), METH_FASTCALL | METH_KEYWORDS,
     "process_module($self, module_spec, source_path)\n--\n\n"},
    {"strip_module", as_method(strip_module), METH_FASTCALL | METH_KEYWORDS,
     "strip_module($self, module_spec, source_path)\n--\n\n"},
    {"read_ahead", as_method(read_ahead), METH_FASTCALL | METH_KEYWORDS, kReadAheadDoc},
    {"read_ahead_modules", as_method(read_ahead_modules), METH_FASTCALL | METH_KEYWORDS,
     "read_ahead_modules($self, modules)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef attributes[] = {
    read_only_attribute<NodesRemover, &NodesRemover::statements_removed, count_to_python>("statements_removed"),
    read_only_attribute<NodesRemover, &NodesRemover::modules_regenerated, text_list_to_python>("modules_regenerated"),
    read_only_attribute<NodesRemover, &NodesRemover::modules_unchanged, count_to_python>("modules_unchanged"),
    read_only_attribute<NodesRemover, &NodesRemover::code_bytes_before, count_to_python>("code_bytes_before"),
    read_only_attribute<NodesRemover, &NodesRemover::code_bytes_after, count_to_python>("code_bytes_after"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* nodes_remover_type() {
  return create_instance_type<NodesRemover>("builtins.NodesRemover",
                                            "NodesRemover(references_counts, known_modules, *, layout='regenerate', keep_line_numbers=False, strip=None, strip_keeping_lines=False)\n--\n\n", construct,
                                            methods, attributes);
}

}  // namespace vorn::python
