"""--trace with --drop-unreached: a module that only a computed import or a string
reaches (a candidate) stays when the traced command imported it and is dropped when it
did not, with everything only it imports; a module that an import names as written in
code that stays is never dropped for the trace. The collector on a small tree first,
then whole runs, then a real package."""

import json
import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from _vorn_rs import FileCollector
from vorn.common.module_spec import configure_roots
from vorn.driver import ShakeOptions, shake

# Below pkg.readers lie four candidates; pkg.readers.b imports a module nothing else does.
READERS = {
    "pkg/__init__.py": "",
    "pkg/readers/__init__.py": "",
    "pkg/readers/a.py": "",
    "pkg/readers/b.py": "import pkg.only_b\n",
    "pkg/readers/sub/__init__.py": "",
    "pkg/readers/sub/c.py": "",
    "pkg/only_b.py": "",
    "other/__init__.py": "",
    "other/plugins/__init__.py": "",
    "other/plugins/x.py": "",
}
BELOW_READERS = ["pkg.readers.a", "pkg.readers.b", "pkg.readers.sub", "pkg.readers.sub.c"]
LISTING = "import pkgutil\n\nNAMES = [module.name for module in pkgutil.iter_modules(__path__)]\n"
COMPUTED = "import importlib\nimportlib.import_module('pkg.readers.' + name)\n"

# Each shape: pkg/loader.py, pkg/readers/__init__.py, and the candidates it reaches.
SHAPES = {
    "computed import": (COMPUTED, "", ["pkg.readers", *BELOW_READERS]),
    # The package itself is imported as written.
    "__import__ with a computed fromlist": ("__import__('pkg.readers', fromlist=[name])\n", "", BELOW_READERS),
    "package listing its folder": ("import pkg.readers\n", LISTING, BELOW_READERS),
    "string prefix": ("PREFIX = 'pkg.readers.'\n", "", ["pkg.readers", *BELOW_READERS]),
    "strings naming modules": (f"TABLE = {BELOW_READERS!r}\n", "", BELOW_READERS),
    "strings naming objects": (
        "TABLE = ['pkg.readers.a:Reader', 'pkg.readers.b:Reader', 'pkg.readers.sub.c.Reader']\n",
        "",
        ["pkg.readers.a", "pkg.readers.b", "pkg.readers.sub.c"],
    ),
}


@pytest.fixture(autouse=True)
def restore_roots():
    yield
    configure_roots(None)


def collect(root, loader, traced, readers_init="", bounded=True):
    for relative, text in {**READERS, "pkg/readers/__init__.py": readers_init, "pkg/loader.py": loader}.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    configure_roots([root])
    collector = FileCollector("pkg", {})
    collector.collect_string_modules = True
    collector.bound_candidates_by_trace = bounded
    collector.traced_modules = set(traced)
    collector._process_module("pkg.loader")
    return collector


def names(locations):
    return {name for name, _ in locations}


@pytest.mark.parametrize("traced", [[], ["pkg.readers", "pkg.readers.a"], ["pkg.readers", *BELOW_READERS]])
@pytest.mark.parametrize("shape", SHAPES)
def test_the_collector_walks_only_the_candidates_the_trace_imported(tmp_path, shape, traced):
    loader, readers_init, candidates = SHAPES[shape]
    collector = collect(tmp_path, loader, traced, readers_init)
    collected, left_out = names(collector.collected_files), names(collector.candidates_not_traced)
    kept = set(candidates) & set(traced)
    assert collected & set(candidates) == kept
    assert left_out == set(candidates) - kept
    # A candidate left out is not walked: what only it imports is not reached.
    assert ("pkg.only_b" in collected) == ("pkg.readers.b" in kept)


@pytest.mark.parametrize(
    "loader",
    [COMPUTED + "import pkg.readers.b\n", "import pkg.readers.b\n" + COMPUTED, COMPUTED + "def f():\n    import pkg.readers.b\n"],
    ids=["import after", "import before", "import in a function"],
)
def test_a_candidate_an_import_names_as_written_is_walked(tmp_path, loader):
    collector = collect(tmp_path, loader, traced=[])
    collected = names(collector.collected_files)
    assert {"pkg.readers.b", "pkg.only_b"} <= collected
    assert names(collector.candidates_not_traced) == {"pkg.readers", *BELOW_READERS} - {"pkg.readers.b"}


def test_without_the_bound_or_outside_the_packages_shaken_every_candidate_is_walked(tmp_path):
    collector = collect(tmp_path, COMPUTED, traced=[], bounded=False)
    assert {"pkg.readers", *BELOW_READERS, "pkg.only_b"} <= names(collector.collected_files)
    assert collector.candidates_not_traced == frozenset()
    # The trace records only the modules of the packages shaken: of others it says nothing.
    collector = collect(tmp_path, "import importlib\nimportlib.import_module('other.plugins.' + name)\n", traced=[])
    assert {"other.plugins", "other.plugins.x"} <= names(collector.collected_files)
    assert collector.candidates_not_traced == frozenset()


# A program loading one plugin by a computed name and one object named in a table. The
# plugins beta and named.y, and what only they import, are never loaded; gamma is a
# plugin that a module imports as written; alpha, loaded and kept whole, holds a function
# nothing calls that imports delta as written.
PROGRAM = {
    "app.py": (
        "from pkg.loader import load\nfrom pkg import names\nimport pkg.static_user\n\n"
        "print(load('alpha').run())\nprint(names.get('x'))\nprint(pkg.static_user.value())\n"
    ),
    "pkg/__init__.py": "",
    "pkg/loader.py": "import importlib\n\n\ndef load(name):\n    return importlib.import_module('pkg.plugins.' + name)\n",
    "pkg/names.py": (
        "import importlib\n\nTABLE = {'x': 'pkg.named.x:Thing', 'y': 'pkg.named.y'}\n\n\n"
        "def get(key):\n    module, _, attribute = TABLE[key].partition(':')\n"
        "    return getattr(importlib.import_module(module), attribute or 'VALUE')\n"
    ),
    "pkg/named/__init__.py": "",
    "pkg/named/x.py": "Thing = 'x thing'\n",
    "pkg/named/y.py": "from pkg import y_only\n\nVALUE = y_only.VALUE\n",
    "pkg/y_only.py": "VALUE = 'y'\n",
    "pkg/plugins/__init__.py": "",
    "pkg/plugins/alpha.py": (
        "from pkg import alpha_helper\n\n\ndef run():\n    return alpha_helper.text()\n\n\n"
        "def other():\n    from pkg.plugins import delta\n\n    return delta.run()\n"
    ),
    "pkg/alpha_helper.py": "def text():\n    return 'alpha'\n",
    "pkg/plugins/beta.py": "from pkg import beta_only\n\n\ndef run():\n    return beta_only.TEXT\n",
    "pkg/beta_only.py": "TEXT = 'beta'\n",
    "pkg/plugins/gamma.py": "def run():\n    return 'gamma'\n",
    "pkg/plugins/delta.py": "def run():\n    return 'delta'\n",
    "pkg/static_user.py": "from pkg.plugins import gamma\n\n\ndef value():\n    return gamma.run()\n",
}
NOT_TRACED = {"pkg/plugins/beta.py": "pkg.plugins.beta", "pkg/named/y.py": "pkg.named.y"}
ONLY_BY_THEM = ["pkg/beta_only.py", "pkg/y_only.py"]


@pytest.fixture
def program(tmp_path):
    root = tmp_path / "input"
    for relative, text in PROGRAM.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def python_command(code):
    return shlex.join([sys.executable, "-c", code])


def run_app(root):
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
    result = subprocess.run([sys.executable, "-S", "-c", "import app"], capture_output=True, text=True, env=environment)
    return result.returncode, result.stdout, result.stderr


def files(root):
    return {str(path.relative_to(root)) for path in root.rglob("*.py")}


@pytest.mark.parametrize(
    ("traced", "drop_unreached", "dropped"),
    [
        ("import app", True, [*NOT_TRACED, *ONLY_BY_THEM]),
        # Either alone changes nothing: every candidate stays.
        (None, True, []),
        ("import app", False, []),
        # A trace that imports nothing of the package tells nothing of what it needs.
        ("pass", True, []),
    ],
    ids=["trace and drop", "drop alone", "trace alone", "a trace that imports nothing"],
)
def test_candidates_the_trace_did_not_import_are_dropped_and_the_program_runs_the_same(
    program, tmp_path, traced, drop_unreached, dropped
):
    output_root = tmp_path / "out"
    report = shake(
        ShakeOptions(
            input_root=program,
            entry_modules=["app"],
            package="pkg",
            output_root=output_root,
            trace=python_command(traced) if traced else None,
            drop_unreached=drop_unreached,
        )
    )
    assert files(program) - files(output_root) == set(dropped)
    assert run_app(output_root) == run_app(program) == (0, "alpha\nx thing\ngamma\n", "")
    listed = {str(path.relative_to(output_root)): name for path, name in report.candidates_not_traced.items()}
    assert listed == (NOT_TRACED if dropped else {})
    # Kept whole, alpha keeps the function nothing calls, and the module it imports.
    assert "def other" in (output_root / "pkg/plugins/alpha.py").read_text()


def test_the_reports_list_the_modules_dropped_as_not_imported_by_the_trace(program, tmp_path, capsys):
    from test_command_line import read_report
    from vorn.cli import main

    arguments = ["shake", str(program), "app", "--package", "pkg", "--drop-unreached", "--trace", python_command("import app")]
    report, page = tmp_path / "report.json", tmp_path / "report.html"
    assert main([*arguments, "-o", str(tmp_path / "out"), "--report", str(report), "--report-html", str(page)]) == 0
    text = capsys.readouterr().out
    size = sum(len(PROGRAM[path]) for path in NOT_TRACED)
    heading = f"\n  dropped: not imported by the trace, 2 modules ({size} B) that only computed imports or strings reach:\n"
    assert heading + "    pkg.named.y\n    pkg.plugins.beta\n" in text
    assert read_report(report)["not_imported_by_trace"] == [
        {"module": "pkg.named.y", "path": "pkg/named/y.py", "bytes": len(PROGRAM["pkg/named/y.py"])},
        {"module": "pkg.plugins.beta", "path": "pkg/plugins/beta.py", "bytes": len(PROGRAM["pkg/plugins/beta.py"])},
    ]
    html = page.read_text()
    assert "<h2>dropped: not imported by the trace (2)</h2>" in html
    assert "<code>pkg.plugins.beta</code>" in html

    # Without a trace the candidates stay, and nothing is listed.
    assert main([*arguments[:-2], "-o", str(tmp_path / "out2"), "--report", str(report)]) == 0
    assert "not imported by the trace" not in capsys.readouterr().out
    assert read_report(report)["not_imported_by_trace"] == []


def installed_package_folder(name):
    import importlib.util

    return Path(next(iter(importlib.util.find_spec(name).submodule_search_locations)))


def source_bytes(root, package):
    return sum(path.stat().st_size for path in (root / package).rglob("*.py"))


# Real packages whose parts load by names from tables and computed imports, each with a
# short program: modules the trace did not import and that go, modules that stay.
REAL_PROGRAMS = {
    # One lexer, one formatter and the default style, found by name through pygments'
    # tables of module names and its computed import of styles.
    "pygments": (
        "from pygments import highlight\n"
        "from pygments.formatters import get_formatter_by_name\n"
        "from pygments.lexers import get_lexer_by_name\n\n"
        'print(highlight("def f(x):\\n    return x + 1\\n", get_lexer_by_name("python"), get_formatter_by_name("html")))\n',
        {"pygments.lexers.rust", "pygments.lexers.javascript", "pygments.styles.monokai", "pygments.formatters.latex"},
        ["pygments/lexers/__init__.py", "pygments/lexers/_mapping.py", "pygments/lexers/python.py", "pygments/styles/default.py"],
    ),
    # Reader, parser, writer, language and directive modules loaded by computed names.
    "docutils": (
        "from docutils.core import publish_string\n\n"
        'source = "Title\\n=====\\n\\nSome *text*.\\n\\n.. note:: A note.\\n"\n'
        'print(publish_string(source, writer_name="html5").decode())\n',
        {"docutils.languages.de", "docutils.writers.manpage", "docutils.parsers.rst.directives.tables"},
        ["docutils/languages/en.py", "docutils/parsers/rst/directives/admonitions.py", "docutils/writers/html5_polyglot/__init__.py"],
    ),
}


def shake_in_a_child(input_root, output_root, package, *options):
    """`vorn shake` in a process of its own (a real package's texts and counts would
    stay in this one's memory); returns its JSON report."""
    report = output_root.with_suffix(".json")
    command = [sys.executable, "-m", "vorn", "shake", str(input_root), "app", "--package", package, "-o", str(output_root)]
    result = subprocess.run([*command, "--drop-unreached", "-q", "--report", str(report), *options], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    return json.loads(report.read_text())


@pytest.mark.parametrize("package", REAL_PROGRAMS)
def test_a_real_package_keeps_the_parts_the_trace_imported_and_drops_the_others(tmp_path, package):
    source, dropped, kept = REAL_PROGRAMS[package]
    input_root = tmp_path / "input"
    shutil.copytree(installed_package_folder(package), input_root / package, ignore=shutil.ignore_patterns("__pycache__"))
    (input_root / "app.py").write_text(source)
    untraced, traced = tmp_path / "untraced", tmp_path / "traced"
    assert shake_in_a_child(input_root, untraced, package)["not_imported_by_trace"] == []
    report = shake_in_a_child(input_root, traced, package, "--trace", python_command("import app"))
    before = run_app(input_root)
    assert before[0] == 0 and before[1]
    assert run_app(untraced) == run_app(traced) == before
    listed = {item["module"]: item["path"] for item in report["not_imported_by_trace"]}
    assert dropped <= set(listed)
    for name in dropped:
        assert (untraced / listed[name]).exists() and not (traced / listed[name]).exists()
    for relative in kept:
        assert (traced / relative).exists() and relative not in listed.values()
    assert source_bytes(traced, package) < source_bytes(untraced, package)
