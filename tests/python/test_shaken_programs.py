"""Small programs run before and after shaking: the shaken program behaves the same.

Each case is a program `app.py` beside the package it uses, at the root of an input
folder. The test runs the program with `python -S` and only the input folder on
PYTHONPATH, shakes the input with `python -m vorn shake INPUT app --package ...`, runs
the program again with only the output folder on PYTHONPATH, and compares exit code
and standard output. The running CPython is the oracle: whatever the program printed
before, it must print after.

The fixture programs live in programs/<case>/ (app.py, pkg/, sometimes a second
package). Most also hold a function nothing uses, which the shake must remove, so that
a case cannot pass by leaving the package as it was.

The programs on installed packages copy the packages' folders from this interpreter's
site-packages into the input folder.
"""

import importlib.util
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

PROGRAMS = Path(__file__).resolve().parent / "programs"


UNUSED = "def unused"

# Each folder of programs/ with what shaking must remove from it: a file of the input
# and a text that the shaken copy of the file no longer holds (a deleted file holds
# nothing). The package shaken is always `pkg`.
FIXTURE_PROGRAMS = {
    # Module-level compound statements keep what their bodies and tests read.
    "if_else_at_module_level": {"pkg/util.py": UNUSED},
    "try_import_fallback": {"pkg/slow.py": UNUSED},
    "try_import_of_a_missing_module": {"pkg/_native.py": UNUSED},
    "with_block_at_module_level": {"pkg/ctx.py": UNUSED},
    "for_loop_at_module_level": {"pkg/parts.py": UNUSED},
    "while_loop_at_module_level": {"pkg/seq.py": UNUSED},
    "match_at_module_level": {"pkg/kinds.py": UNUSED, "pkg/consts.py": "BACKSLASH"},
    "nested_if_in_module_level_for": {"pkg/h.py": UNUSED},
    "augmented_and_annotated_assignments_in_kept_blocks": {"pkg/base.py": UNUSED},
    "module_level_bindings": {"pkg/helpers.py": UNUSED},
    # Code the run does not rewrite (the program, a package other than the shaken one)
    # keeps every name it imports from the shaken package.
    "program_imports_an_unused_name": {"pkg/__init__.py": UNUSED},
    "unshaken_package_reexports_the_shaken_one": {"pkg/core.py": UNUSED},
    "unshaken_package_star_imports_the_shaken_one": {},
    # Every module that kept code imports is still there, even with nothing left in it.
    "program_imports_a_module_it_does_not_use": {"pkg/__init__.py": UNUSED},
    "kept_import_of_a_module_left_empty": {},
    "import_for_side_effects": {"pkg/registry.py": UNUSED},
    # Imports kept for their modules' effects alone keep the modules' imports, in order,
    # but not the names nothing reads.
    "imports_kept_for_effects_without_their_names": {
        "pkg/loud.py": "def shout", "pkg/plugins.py": "class PluginA", "pkg/absolute.py": "def named",
        "pkg/optional.py": "present =",
    },
    # A module that a string names may be loaded by a computed name and its names read
    # off the result: what it imports for effects keeps its names.
    "module_loaded_by_a_computed_name_reexporting_names": {"pkg/detector/legacy.py": UNUSED},
    # A star import of a package whose names are re-exports, read back as attributes of
    # the package from inside it.
    "star_import_of_reexports_read_through_the_package": {"pkg/classes/views.py": "def unused_view"},
    "names_reached_through_all_and_star_imports": {"pkg/api.py": UNUSED},
    "all_lists_a_submodule": {"pkg/helpers.py": UNUSED},
    # Star imports bind only the names that stay, the __all__ of what they import cut to
    # those; read itself, or through a module read whole, it keeps them all.
    "star_imports_bind_the_names_that_stay": {
        "pkg/tools.py": UNUSED, "pkg/shapes.py": UNUSED, "pkg/catalog.py": UNUSED, "pkg/dir_impl.py": UNUSED,
    },
    # Names read from strings.
    "names_listed_as_strings_for_generated_code": {"pkg/runtime.py": UNUSED},
    "getattr_and_hasattr_with_literal_names": {"pkg/tools.py": UNUSED},
    "attrgetter_with_a_literal_name": {"pkg/tools.py": UNUSED},
    # Names read through a computed name or a whole namespace, and by source run by exec.
    "namespace_read_by_computed_names": {"pkg/api.py": UNUSED},
    "exec_with_module_globals": {"pkg/lib.py": UNUSED},
    "globals_and_module_dict_with_literal_names": {"pkg/names.py": UNUSED},
    "namespaces_read_by_one_name_and_whole": {"pkg/flags.py": UNUSED},
    "import_module_with_a_literal_name": {"pkg/plugins/x.py": UNUSED},
    # Modules loaded by computed names and named in a table stay whole; the rest is shaken.
    "plugins_loaded_by_computed_names": {"pkg/registry.py": UNUSED, "pkg/text.py": UNUSED},
    "string_annotations_resolved_by_get_type_hints": {"pkg/later.py": UNUSED},
    # Class bodies and definitions that register themselves.
    "dataclass_field_defaults": {"pkg/defaults.py": UNUSED},
    "enum_members": {"pkg/colors.py": UNUSED},
    "slots": {"pkg/point.py": UNUSED},
    "init_subclass_registry": {"pkg/plugins.py": UNUSED},
    "metaclass_registry": {"pkg/shapes.py": UNUSED},
    # Creation hooks that only set attributes of the new class register nothing.
    "classes_whose_creation_registers_nothing": {"pkg/models.py": "class Unused"},
    "descriptors_with_set_name": {"pkg/record.py": UNUSED},
    "registering_decorators": {"pkg/ops.py": UNUSED},
    # Decorators of the standard library register nothing; one of the same plain name
    # from elsewhere (the package's own wraps, a module's own property) may.
    "standard_library_decorators": {"pkg/tools.py": UNUSED, "pkg/records.py": "UnusedRecord"},
    "module_level_expression_statements": {"pkg/reg.py": UNUSED},
    # A module stored as a value is read whole: what is removed is beside it.
    "subscript_assignments_at_module_level": {"pkg/__init__.py": UNUSED},
    # Module attributes the import system and the interpreter look up by name.
    "module_getattr_and_dir": {"pkg/impl.py": UNUSED},
    "module_getattr_imported_from_another_module": {"pkg/core.py": UNUSED},
    # Submodules that a module-level __getattr__ loads by a computed name are shaken,
    # read by attribute chains; one read by a computed name keeps what it holds.
    "submodules_loaded_lazily_by_module_getattr": {"pkg/tools.py": UNUSED},
    "submodules_loaded_lazily_read_by_computed_names": {},
    "del_of_a_module_level_name": {"pkg/build.py": UNUSED},
    "global_and_nonlocal": {"pkg/state.py": UNUSED},
    "type_alias_statement": {"pkg/types.py": UNUSED},
    # Names read where they are evaluated: f-strings, defaults, annotations.
    "names_read_in_fstrings_and_default_arguments": {"pkg/units.py": UNUSED},
    "annotations_evaluated_at_run_time": {"pkg/kinds.py": UNUSED},
    # An assignment whose value prints: the program's output shows whether it ran.
    "assignment_whose_value_has_a_side_effect": {},
    # Modules reached in ways no plain import shows, and imports whose failure the program tests.
    "import_used_as_a_probe": {"pkg/fast.py": UNUSED},
    "dotted_strings_naming_a_module_and_an_attribute": {"pkg/registry.py": UNUSED},
    "plugins_found_by_listing_a_folder": {"pkg/plugins/alpha.py": UNUSED},
    "unreached_module_reads_its_imports": {"pkg/util.py": UNUSED},
    "unreached_importer_outside_the_package": {"pkg/util.py": UNUSED},
    "computed_import_with_a_literal_package_argument": {"pkg/tables.py": UNUSED},
    "plugins_listed_through_the_package_path": {"pkg/utils.py": UNUSED},
    "plugins_named_on_a_command_line_beside_a_folder_listing": {"pkg/loader.py": UNUSED},
    "attributes_read_off_a_literal_dynamic_import": {"pkg/m.py": UNUSED},
    # Names reached through a module used as a value, a star import of a module whose
    # names are not known, a base re-exported by a package, identifiers spelt in another
    # Unicode form, and source text built from strings and executed.
    "star_import_of_a_module_whose_names_are_not_known": {"pkg/geometry.py": UNUSED},
    "own_module_through_sys_modules": {"pkg/helpers.py": UNUSED},
    "module_used_as_a_value": {"pkg/client.py": UNUSED, "pkg/lazy/fast.py": UNUSED},
    "registering_base_through_a_reexport": {"pkg/ddl.py": UNUSED},
    "identifiers_equal_after_normalisation": {"pkg/file.py": UNUSED, "pkg/search.py": UNUSED},
    "code_generated_from_strings": {"pkg/_compat/ctx.py": UNUSED},
    # Blocks under typing's TYPE_CHECKING, in its spellings, never run; a flag of the
    # module's own may.
    "type_checking_blocks": {"pkg/api.py": UNUSED, "pkg/runtime.py": UNUSED},
    # Imports in functions, methods, decorators, defaults, lambdas and nested functions
    # that stay, some reached only through modules that such imports reach.
    "imports_in_functions_in_use": {"pkg/api.py": UNUSED, "pkg/decorators.py": UNUSED},
}


@dataclass(frozen=True)
class InstalledProgram:
    """A program on packages installed beside the tests, copied into the input."""

    source: str
    copied: tuple  # top-level packages copied from site-packages
    package: str
    entries: tuple = ()
    keep: tuple = ()  # names given with --keep
    options: tuple = ()  # further options of the shake


INSTALLED_PROGRAMS = {
    "jinja2_for_loop": InstalledProgram(
        source=(
            "import jinja2\n\n"
            "template = jinja2.Environment(autoescape=True).from_string(\n"
            '    "{% for x in xs %}{{ loop.index }}:{{ x|upper }}{% if not loop.last %}, {% endif %}{% endfor %}"\n'
            ")\n"
            'print(template.render(xs=["a", "<b>"]))\n'
        ),
        copied=("jinja2", "markupsafe"),
        package="jinja2",
    ),
    "networkx_weighted_shortest_path": InstalledProgram(
        source=(
            "import networkx as nx\n\n"
            "graph = nx.Graph()\n"
            'graph.add_weighted_edges_from([("a", "b", 4), ("a", "c", 1), ("c", "b", 1), ("b", "d", 1)])\n'
            'print(nx.shortest_path(graph, "a", "d", weight="weight"))\n'
            'print(nx.shortest_path_length(graph, "a", "d", weight="weight"))\n'
        ),
        copied=("networkx",),
        package="networkx",
    ),
    # The style is looked up by a computed module name and its class by a name taken
    # from a table; as the README says, such a module is given as a further entry and
    # such a name with --keep.
    "pygments_highlight": InstalledProgram(
        source=(
            "from pygments import highlight\n"
            "from pygments.formatters.html import HtmlFormatter\n"
            "from pygments.lexers.python import PythonLexer\n\n"
            'print(highlight("def f(x):\\n    return x + 1\\n", PythonLexer(), HtmlFormatter()))\n'
        ),
        copied=("pygments",),
        package="pygments",
        entries=("pygments.styles.default",),
        keep=("pygments.styles.default.DefaultStyle",),
    ),
    # Lexer, formatter and style found by name through tables of module names and a
    # computed import, with no further entries, and the unreached modules deleted.
    "pygments_by_names_with_unreached_modules_dropped": InstalledProgram(
        source=(
            "from pygments import highlight\n"
            "from pygments.formatters import get_formatter_by_name\n"
            "from pygments.lexers import get_lexer_by_name\n"
            "from pygments.styles import get_style_by_name\n\n"
            'code = "def f(x):\\n    return x + 1  # add one\\n"\n'
            'print(highlight(code, get_lexer_by_name("python"), get_formatter_by_name("html", style="monokai")))\n'
            'print(highlight(code, get_lexer_by_name("python"), get_formatter_by_name("terminal256")))\n'
            'print(get_style_by_name("default").background_color)\n'
        ),
        copied=("pygments",),
        package="pygments",
        options=("--drop-unreached",),
    ),
    # Reader, parser, writer and language modules loaded by computed names.
    "docutils_html5_with_unreached_modules_dropped": InstalledProgram(
        source=(
            "from docutils.core import publish_string\n\n"
            'source = "Title\\n=====\\n\\nSome *text* with a ``literal``.\\n\\n.. note:: A note.\\n"\n'
            'print(publish_string(source, writer_name="html5").decode())\n'
        ),
        copied=("docutils",),
        package="docutils",
        options=("--drop-unreached",),
    ),
}


def run_program(root, neutral):
    """Exit code, standard output and standard error of `import app` with only root on the path."""
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONHOME", None)
    result = subprocess.run(
        [sys.executable, "-S", "-c", "import app"], capture_output=True, text=True, env=environment, cwd=neutral
    )
    return result.returncode, result.stdout, result.stderr


def shake(input_root, output_root, package, entries, keep, options=()):
    environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONPATH", None)
    command = [sys.executable, "-m", "vorn", "shake", str(input_root), "app", *entries, *options]
    command += [f"--keep={name}" for name in keep]
    command += ["--package", package, "--output", str(output_root)]
    result = subprocess.run(command, capture_output=True, text=True, env=environment)
    assert result.returncode == 0, f"vorn shake failed:\n{result.stdout}{result.stderr}"


def assert_same_behaviour(tmp_path, input_root, package, entries=(), keep=(), options=()):
    """Runs the program on the input, shakes it, runs it on the output; returns the output folder."""
    neutral = tmp_path / "neutral"
    neutral.mkdir()
    before = run_program(input_root, neutral)
    assert before[0] == 0, f"the unshaken program fails, so the case proves nothing:\n{before[2]}"

    output_root = tmp_path / "output"
    shake(input_root, output_root, package, entries, keep, options)
    after = run_program(output_root, neutral)
    assert after[:2] == before[:2], f"the shaken program behaves differently:\n{after[2]}"
    return output_root


# What the shaker cannot see: the program breaks after shaking. Each stays here, so that
# a change that mends it shows (the test then passes and must leave this list).
KNOWN_LIMITS = {}


@pytest.mark.parametrize(
    "name",
    [
        pytest.param(name, marks=pytest.mark.xfail(strict=True, reason=KNOWN_LIMITS[name]))
        if name in KNOWN_LIMITS
        else name
        for name in FIXTURE_PROGRAMS
    ],
)
def test_shaken_fixture_program_behaves_the_same(tmp_path, name):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / name, input_root, ignore=shutil.ignore_patterns("__pycache__"))

    output_root = assert_same_behaviour(tmp_path, input_root, "pkg")

    for relative, text in FIXTURE_PROGRAMS[name].items():
        assert text in (input_root / relative).read_text()
        shaken = output_root / relative
        assert not shaken.exists() or text not in shaken.read_text(), f"{relative} still holds {text!r}"


# The cases of FIXTURE_PROGRAMS whose modules are reached only in ways that deleting the
# unreached ones shows: they run the same with --drop-unreached too.
ALSO_WITH_UNREACHED_DROPPED = [
    "submodules_loaded_lazily_by_module_getattr",
    "submodules_loaded_lazily_read_by_computed_names",
    "import_used_as_a_probe",
    "dotted_strings_naming_a_module_and_an_attribute",
    "computed_import_with_a_literal_package_argument",
    "plugins_loaded_by_computed_names",
    "unreached_importer_outside_the_package",
    "plugins_listed_through_the_package_path",
    "plugins_named_on_a_command_line_beside_a_folder_listing",
    "type_checking_blocks",
    "imports_in_functions_in_use",
]


@pytest.mark.parametrize("name", ALSO_WITH_UNREACHED_DROPPED)
def test_shaken_fixture_program_behaves_the_same_with_unreached_modules_dropped(tmp_path, name):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / name, input_root, ignore=shutil.ignore_patterns("__pycache__"))

    assert_same_behaviour(tmp_path, input_root, "pkg", options=["--drop-unreached"])


def test_program_loading_plugins_by_computed_names_runs_the_same_with_unreached_modules_dropped(tmp_path):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / "plugins_loaded_by_computed_names", input_root, ignore=shutil.ignore_patterns("__pycache__"))

    output_root = assert_same_behaviour(tmp_path, input_root, "pkg", options=["--drop-unreached"])

    def files(root):
        return sorted(str(path.relative_to(root)) for path in root.rglob("*") if path.is_file())

    # Gone: modules nothing reaches, a stub beside one, a folder left empty. Staying: a
    # folder's "__init__.py" beside a data file, the modules that a computed name, a
    # table of names or a format string may load.
    assert files(output_root) == [
        "app.py",
        "pkg/__init__.py",
        "pkg/extras/__init__.py",
        "pkg/extras/data.txt",
        "pkg/formats.py",
        "pkg/formatters/__init__.py",
        "pkg/formatters/upper.py",
        "pkg/readers/__init__.py",
        "pkg/readers/csv.py",
        "pkg/readers/tsv.py",
        "pkg/registry.py",
        "pkg/styles/__init__.py",
        "pkg/styles/plain.py",
        "pkg/text.py",
    ]
    # Kept whole: nothing shows that its helper is unused.
    assert "helper_nothing_calls" in (output_root / "pkg/readers/csv.py").read_text()


def test_modules_only_type_checking_blocks_import_are_dropped_and_the_blocks_stay(tmp_path):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / "type_checking_blocks", input_root, ignore=shutil.ignore_patterns("__pycache__"))

    output_root = assert_same_behaviour(tmp_path, input_root, "pkg", options=["--drop-unreached"])

    files = sorted(str(path.relative_to(output_root)) for path in output_root.rglob("*.py"))
    assert files == ["app.py", "pkg/__init__.py", "pkg/api.py", "pkg/needed.py", "pkg/own_flag.py", "pkg/runtime.py"]
    # Type checkers still read every block, with each import in it, as it was written.
    shaken = (output_root / "pkg/api.py").read_text()
    for block in [
        "if TYPE_CHECKING:\n    from pkg.shapes import Shape\n",
        "if typing.TYPE_CHECKING:\n    from pkg import protocols\n",
        "if t.TYPE_CHECKING:\n    import pkg.aliases\n",
        "else:\n    from pkg.stubs import Square\n",
        "elif TYPE_CHECKING:\n    from pkg.more_stubs import Extra\n",
        "    if TYPE_CHECKING:\n        from pkg.typed_locals import Local\n",
    ]:
        assert block in shaken


def test_modules_only_removed_functions_import_are_dropped(tmp_path):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / "imports_in_functions_in_use", input_root, ignore=shutil.ignore_patterns("__pycache__"))

    output_root = assert_same_behaviour(tmp_path, input_root, "pkg", options=["--drop-unreached"])

    files = {str(path.relative_to(input_root)) for path in input_root.rglob("*.py")}
    kept = {str(path.relative_to(output_root)) for path in output_root.rglob("*.py")}
    # Imported only by an unreferenced function and by a method of an unreferenced class.
    assert files - kept == {"pkg/only_in_unused.py", "pkg/only_in_unused_too.py", "pkg/only_in_unused_class.py"}


VERSION_AND_PLATFORM_MODULES = ["legacy", "modern", "nt_only", "old_only", "posix", "py2_only", "windows", "windows_only"]


@pytest.mark.parametrize(
    ("target", "dropped"),
    [
        # Without a target every branch may run somewhere: nothing goes.
        ([], []),
        (["--target-platform", sys.platform], ["nt_only", "windows", "windows_only"] if sys.platform != "win32" else []),
        (["--target-python", f"{sys.version_info[0]}.{sys.version_info[1]}"], ["legacy", "old_only", "py2_only"]),
    ],
)
def test_branches_that_cannot_run_on_the_target_reach_nothing(tmp_path, target, dropped):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / "version_and_platform_tests", input_root, ignore=shutil.ignore_patterns("__pycache__"))

    output_root = assert_same_behaviour(tmp_path, input_root, "pkg", options=["--drop-unreached", *target])

    kept = {path.stem for path in (output_root / "pkg").glob("*.py")}
    assert sorted(set(VERSION_AND_PLATFORM_MODULES) - kept) == dropped
    # The tests and their branches stay as written.
    assert (output_root / "pkg/compat.py").read_text().count("import pkg.") == 4


def installed_package_folder(name):
    spec = importlib.util.find_spec(name)
    return Path(next(iter(spec.submodule_search_locations)))


def source_bytes(root, package):
    return sum(path.stat().st_size for path in (root / package).rglob("*.py"))


@pytest.mark.parametrize("name", INSTALLED_PROGRAMS)
def test_shaken_program_on_an_installed_package_behaves_the_same(tmp_path, name):
    program = INSTALLED_PROGRAMS[name]
    input_root = tmp_path / "input"
    for package in program.copied:
        shutil.copytree(installed_package_folder(package), input_root / package, ignore=shutil.ignore_patterns("__pycache__"))
    (input_root / "app.py").write_text(program.source)

    output_root = assert_same_behaviour(
        tmp_path, input_root, program.package, program.entries, program.keep, program.options
    )

    assert source_bytes(output_root, program.package) < source_bytes(input_root, program.package)
