// ReferencesCounter as Python sees it.

#include "module/class_members.h"
#include "module/classes.h"
#include "module/from_python.h"
#include "module/os_error.h"
#include "module/python_error.h"
#include "module/read_ahead_method.h"
#include "module/to_python.h"
#include "treeshake/references_counter/references_counter.h"

namespace vorn::python {

namespace {

using vorn::treeshake::ReferencesCounter;

// The order is a contract with construct, which reads these by position: 0 is the counts, 1 the
// aliases, 2 the decorators. Reordering the array without the indexes there would send an argument
// to the wrong converter.
constexpr std::string_view kConstructorParameters[] = {"references_counts", "import_aliases", "safe_decorators"};
constexpr Signature kConstructor{"ReferencesCounter.__new__()", kConstructorParameters};

// Both visit signatures share this array because run_visit reads the same two positions for either
// method: 0 is the module, 1 the path.
constexpr std::string_view kVisitModuleParameters[] = {"module_spec", "source_path"};
constexpr Signature kVisitModule{"ReferencesCounter.visit_module()", kVisitModuleParameters};
constexpr Signature kVisitWholeModule{"ReferencesCounter.visit_whole_module()", kVisitModuleParameters};

// {"docstrings": (name read, file, offset), "annotations": ..., "line-numbers": ...}, for
// the parts read.
PyRef stripped_part_reads_to_python(const vorn::treeshake::StrippedPartReads& reads) {
  // Stays empty when no part was read, so a caller gets {} and not None.
  PyRef dict = check(PyDict_New());
  // A part that was not read is left out of the dict altogether, so Python code has to test for
  // the key and not for a None value.
  auto add = [&](const char* part, const std::optional<vorn::treeshake::PartRead>& read) {
    if (!read) return;
    PyRef what = text_to_python(read->what);
    PyRef path = path_to_python(read->path);
    PyRef offset = count_to_python(read->offset);
    // PyTuple_Pack takes its own references to the three items, and the dict takes its own to the
    // tuple. The handles here therefore still release theirs when the lambda returns, and must not
    // be released by hand.
    PyRef entry = check(PyTuple_Pack(3, what.get(), path.get(), offset.get()));
    if (PyDict_SetItemString(dict.get(), part, entry.get()) < 0) throw_python_error();
  };
  add("docstrings", reads.docstrings);
  add("annotations", reads.annotations);
  add("line-numbers", reads.line_numbers);
  return dict;
}

// The three arguments are converted into locals, in order, before a counter exists, so a bad one
// throws without a half-built counter, and the first bad one is the one reported. The locals are
// then moved into the counter, since nothing here needs them afterwards.
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return run_constructor<ReferencesCounter>(type, kConstructor, args, kwargs, [](const BoundArguments& arguments) {
    CountMap references_counts = convert_argument(arguments, 0, count_map_from_python);
    TextMap import_aliases = convert_argument(arguments, 1, text_map_from_python);
    TextSet safe_decorators = convert_argument(arguments, 2, text_set_from_python);
    return ReferencesCounter(std::move(references_counts), std::move(import_aliases), std::move(safe_decorators));
  });
}

// The member function is a template argument and not a parameter, so the lambda can call it
// without a capture. Any further visit method with the same parameters and IoStatus result can be
// exposed through this with one line.
template <IoStatus (ReferencesCounter::*visit)(const std::string&, const std::filesystem::path&)>
PyObject* run_visit(const Signature& signature, PyObject* self, PyObject* const* args, Py_ssize_t nargsf,
                    PyObject* kwnames) {
  return run_method<ReferencesCounter>(
      self, signature, args, nargsf, kwnames, [](ReferencesCounter& counter, const BoundArguments& arguments) {
        // Both conversions come before the visit, so an argument of the wrong type raises without
        // the counter having been called.
        std::string module_spec = convert_argument(arguments, 0, text_from_python);
        std::filesystem::path source_path = convert_argument(arguments, 1, path_from_python);
        // A failed status becomes an OSError subclass here and leaves the lambda as
        // PythonErrorRaised. Dropping the wrapper would turn a file that could not be read into a
        // silent None.
        value_or_throw_os_error((counter.*visit)(module_spec, source_path));
        return none();
      });
}

PyObject* visit_module(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_visit<&ReferencesCounter::visit_module>(kVisitModule, self, args, nargsf, kwnames);
}

// A module that the run leaves as it is: everything in it counts.
PyObject* visit_whole_module(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_visit<&ReferencesCounter::visit_whole_module>(kVisitWholeModule, self, args, nargsf, kwnames);
}

// read_ahead_method takes this as a reference template argument, which has to name an object with
// static storage. It must therefore stay at namespace scope and cannot become a local.
constexpr Signature kReadAhead{"ReferencesCounter.read_ahead()", kReadAheadParameters};

constexpr std::string_view kReadAheadModulesParameters[] = {"modules"};
constexpr Signature kReadAheadModules{"ReferencesCounter.read_ahead_modules()", kReadAheadModulesParameters};

// read_ahead for (module_spec, source_path) pairs: the worker finds the modules' names too.
PyObject* read_ahead_modules(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<ReferencesCounter>(
      self, kReadAheadModules, args, nargsf, kwnames, [](ReferencesCounter& counter, const BoundArguments& arguments) {
        // The whole argument is converted before the counter is called, so an element that fails
        // to convert means that no pair of the list is handed over.
        counter.read_ahead_modules(convert_argument(arguments, 0, module_location_list_from_python));
        return none();
      });
}

// CPython passes null as the second argument of a METH_NOARGS method, so it is left unnamed here
// and in the other methods without arguments.
PyObject* reset_counter(PyObject* self, PyObject*) {
  return run_method_without_arguments<ReferencesCounter>(self, [](ReferencesCounter& counter) {
    counter.reset_counter();
    return none();
  });
}

// A list of (str, str, int) tuples: module, file, offset of the `def`.
PyRef functions_in_use_to_python(const std::vector<ReferencesCounter::FunctionInUse>& functions) {
  // The list starts empty and grows by appending, so it has no unfilled slots if a conversion
  // throws halfway. PyList_Append takes its own reference, unlike PyList_SET_ITEM, so each item is
  // still released by its handle.
  PyRef list = check(PyList_New(0));
  for (const ReferencesCounter::FunctionInUse& function : functions) {
    PyRef module = text_to_python(function.module);
    // As os.fsdecode gives it: a file name that is not UTF-8 comes back the same.
    const std::string& native = function.path.native();
    // This gives a plain str, not the pathlib.Path that path_to_python would build, so no Path
    // object is created for each function.
    PyRef path = check(PyUnicode_DecodeFSDefaultAndSize(native.data(), static_cast<Py_ssize_t>(native.size())));
    PyRef offset = count_to_python(function.offset);
    PyRef item = check(PyTuple_Pack(3, module.get(), path.get(), offset.get()));
    if (PyList_Append(list.get(), item.get()) < 0) throw_python_error();
  }
  return list;
}

PyObject* take_functions_in_use(PyObject* self, PyObject*) {
  return run_method_without_arguments<ReferencesCounter>(self, [](ReferencesCounter& counter) {
    return functions_in_use_to_python(counter.take_functions_in_use());
  });
}

// A (module, file, line, rule, enclosing definition) tuple: module, file and line None
// when no module's code made the reference, the enclosing definition's fully qualified
// name None at module level.
PyRef kept_reason_to_python(const treeshake::KeptReasons::Reason& reason) {
  // A null path is the one sign that no module's code made the reference. It is tested here and
  // again below, so module, file and line are None together or set together.
  PyRef module = reason.path != nullptr ? text_to_python(reason.module) : none();
  // Path and line begin as owned references to None, so the tuple below gets a valid object in
  // every slot. Assigning a new value in the branch drops the reference to None.
  PyRef path = none();
  PyRef line = none();
  if (reason.path != nullptr) {
    // As os.fsdecode gives it: a file name that is not UTF-8 comes back the same.
    const std::string& native = reason.path->native();
    path = check(PyUnicode_DecodeFSDefaultAndSize(native.data(), static_cast<Py_ssize_t>(native.size())));
    line = count_to_python(reason.line);
  }
  PyRef rule = text_to_python(treeshake::kept_rule_name(reason.rule));
  PyRef enclosing = none();
  // The scope is relative to its module: module "pkg.mod" with scope "Outer.method" gives
  // "pkg.mod.Outer.method". The module is copied into a temporary string first, so the reason
  // itself is not changed. An empty scope leaves None.
  if (!reason.scope.empty()) enclosing = text_to_python(std::string(reason.module).append(1, '.').append(reason.scope));
  // Python code unpacks this tuple by position, so the order of the five items is part of the
  // interface of both kept_reasons and reason_kept.
  return check(PyTuple_Pack(5, module.get(), path.get(), line.get(), rule.get(), enclosing.get()));
}

// With notes_kept_reasons, name -> its first reference, for every name whose count the
// counter raised from 0, in the order noted.
PyObject* kept_reasons(PyObject* self, PyObject*) {
  return run_method_without_arguments<ReferencesCounter>(self, [](ReferencesCounter& counter) {
    PyRef dict = check(PyDict_New());
    // Python dicts keep insertion order, so walking the reasons in sequence is what carries their
    // order over to the caller. The dict is a copy: changing it does not reach the counter.
    for (const treeshake::KeptReasons::Reason& reason : counter.kept_reasons().all()) {
      PyRef name = text_to_python(reason.name);
      PyRef value = kept_reason_to_python(reason);
      if (PyDict_SetItem(dict.get(), name.get(), value.get()) < 0) throw_python_error();
    }
    return dict;
  });
}

constexpr std::string_view kReasonKeptParameters[] = {"name"};
constexpr Signature kReasonKept{"ReferencesCounter.reason_kept()", kReasonKeptParameters};

// The name's first reference, or None.
PyObject* reason_kept(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
  return run_method<ReferencesCounter>(
      self, kReasonKept, args, nargsf, kwnames, [](ReferencesCounter& counter, const BoundArguments& arguments) {
        std::string name = convert_argument(arguments, 0, text_from_python);
        // The reason refers to its file through a pointer, so it is converted at once, inside this
        // call, and no C++ reason is kept beyond it.
        std::optional<treeshake::KeptReasons::Reason> reason = counter.kept_reasons().reason_for(name);
        return reason ? kept_reason_to_python(*reason) : none();
      });
}

PyObject* take_modules_to_revisit(PyObject* self, PyObject*) {
  return run_method_without_arguments<ReferencesCounter>(self, [](ReferencesCounter& counter) {
    return text_list_to_python(counter.take_modules_to_revisit());
  });
}

// The flags decide how CPython calls each function, so they must match its parameters:
// METH_FASTCALL with METH_KEYWORDS for the four-parameter form, METH_NOARGS for the two-parameter
// one. CPython reads a text of the form "name($self, ...)\n--\n\n" as the signature, so the names
// in it must agree with the parameter arrays above. The null entry ends the table, which has to
// live as long as the type.
PyMethodDef methods[] = {
    {"visit_module", as_method(visit_module), METH_FASTCALL | METH_KEYWORDS,
     "visit_module($self, module_spec, source_path)\n--\n\n"},
    {"visit_whole_module", as_method(visit_whole_module), METH_FASTCALL | METH_KEYWORDS,
     "visit_whole_module($self, module_spec, source_path)\n--\n\n"},
    {"read_ahead", as_method(read_ahead_method<ReferencesCounter, kReadAhead>), METH_FASTCALL | METH_KEYWORDS, kReadAheadDoc},
    {"read_ahead_modules", as_method(read_ahead_modules), METH_FASTCALL | METH_KEYWORDS,
     "read_ahead_modules($self, modules)\n--\n\n"},
    {"reset_counter", as_method(reset_counter), METH_NOARGS, "reset_counter($self)\n--\n\n"},
    {"take_modules_to_revisit", as_method(take_modules_to_revisit), METH_NOARGS,
     "take_modules_to_revisit($self)\n--\n\n"},
    {"take_functions_in_use", as_method(take_functions_in_use), METH_NOARGS,
     "take_functions_in_use($self)\n--\n\n"},
    {"kept_reasons", as_method(kept_reasons), METH_NOARGS, "kept_reasons($self)\n--\n\n"},
    {"reason_kept", as_method(reason_kept), METH_FASTCALL | METH_KEYWORDS, "reason_kept($self, name)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Each entry names the converter for reading and, where writable, the one for assigning. These can
// differ: target_python reads back as text but is assigned through python_version_from_python.
// Container attributes are read as new objects, so `counter.references_counts["a"] = 1` changes
// only a copy, and the whole dict must be assigned to reach the counter. The null entry ends the
// table.
PyGetSetDef attributes[] = {
    read_write_attribute_with_setter<ReferencesCounter, &ReferencesCounter::counts,
                                     &ReferencesCounter::set_references_counts,
                                     count_map_to_python<treeshake::IndexedCountMap>,
                                     count_map_from_python>("references_counts"),
    read_write_attribute<ReferencesCounter, &ReferencesCounter::new_references_count, count_to_python,
                         count_from_python>("new_references_count"),
    read_write_attribute<ReferencesCounter, &ReferencesCounter::most_walks_per_visit, count_to_python,
                         count_from_python>("most_walks_per_visit"),
    read_write_attribute<ReferencesCounter, &ReferencesCounter::partial_revisits, flag_to_python, flag_from_python>(
        "partial_revisits"),
    read_write_attribute_with_setter<ReferencesCounter, &ReferencesCounter::unfound_modules,
                                     &ReferencesCounter::set_unfound_modules, text_set_to_python,
                                     text_set_from_python>("unfound_modules"),
    read_write_attribute_with_setter<ReferencesCounter, &ReferencesCounter::attributes_of_every_module,
                                     &ReferencesCounter::add_attributes_of_every_module, text_set_to_python,
                                     text_set_from_python>("attributes_of_every_module"),
    read_only_attribute<ReferencesCounter, &ReferencesCounter::stripped_part_reads, stripped_part_reads_to_python>(
        "stripped_part_reads"),
    read_only_attribute<ReferencesCounter, &ReferencesCounter::referenced_names_count, count_to_python>(
        "referenced_names_count"),
    read_write_attribute<ReferencesCounter, &ReferencesCounter::notes_functions_in_use, flag_to_python,
                         flag_from_python>("notes_functions_in_use"),
    read_write_attribute<ReferencesCounter, &ReferencesCounter::notes_kept_reasons, flag_to_python,
                         flag_from_python>("notes_kept_reasons"),
    read_write_attribute<ReferencesCounter, &ReferencesCounter::target_python, text_to_python,
                         python_version_from_python>("target_python"),
    read_write_attribute<ReferencesCounter, &ReferencesCounter::target_platform, text_to_python, text_from_python>(
        "target_platform"),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// CPython takes the part of the name before the last dot as `__module__`, here "builtins", and the
// rest as the class name. Nothing is cached here, so each call asks create_instance_type again.
PyTypeObject* references_counter_type() {
  return create_instance_type<ReferencesCounter>(
      "builtins.ReferencesCounter", "ReferencesCounter(references_counts, import_aliases, safe_decorators)\n--\n\n",
      construct, methods, attributes);
}

}  // namespace vorn::python
