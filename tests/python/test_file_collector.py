"""FileCollector._process_module on small packages made in temporary folders, located by
the real host finder (vorn.common.module_spec) on configured roots, and on a large
package installed from PyPI, compared with the standard library's modulefinder."""

import collections
import modulefinder
import os
import sys
import sysconfig
import threading
import types
from importlib.machinery import EXTENSION_SUFFIXES
from pathlib import Path

import pytest

from _vorn_rs import FileCollector
from vorn.common import module_spec
from vorn.common.module_spec import configure_roots

IN_USE = "already in use"
EXCLUSIVE_USE = "in exclusive use"


def make_tree(root, files):
    """Create `files` (relative path -> text or bytes) under `root`."""
    for relative, content in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content)
    return root


@pytest.fixture(autouse=True)
def restore_roots():
    yield
    configure_roots(None)


@pytest.fixture
def package(tmp_path):
    """A function making a tree under a fresh root and searching only that root."""

    def make(files):
        make_tree(tmp_path, files)
        configure_roots([tmp_path])
        return tmp_path

    return make


@pytest.fixture
def host_calls(monkeypatch):
    """Every spec the core asks the host for, in order."""
    calls = []
    find = module_spec.find_module_path

    def recording(spec):
        calls.append(spec)
        return find(spec)

    monkeypatch.setattr(module_spec, "find_module_path", recording)
    return calls


def collect(*entries, package="pkg", import_aliases=None):
    collector = FileCollector(package, import_aliases or {})
    for entry in entries:
        collector._process_module(entry)
    return collector


def names(collector):
    return sorted(name for name, _ in collector.collected_files)


def entry(root, name, relative):
    """The collected_files item of the module file `relative` under `root`."""
    path = root / relative
    return (name, path), path.read_text()


def fatal_error_of(call):
    with pytest.raises(BaseException) as raised:
        call()
    assert type(raised.value).__name__ == "FatalError"
    return raised.value


# ----- Following imports -----


def test_relative_and_absolute_imports_are_followed(package):
    root = package(
        {
            "pkg/__init__.py": "from . import a\nfrom .sub import b\n",
            "pkg/a.py": "from .sub.c import f\n",
            "pkg/sub/__init__.py": "",
            "pkg/sub/b.py": "from .. import a\nfrom ..d import g\n",
            "pkg/sub/c.py": "def f():\n    import pkg.e\n",
            "pkg/d.py": "",
            "pkg/e.py": "",
            "pkg/unused.py": "",
        }
    )
    collector = collect("pkg")
    expected = dict(
        entry(root, name, relative)
        for name, relative in [
            ("pkg", "pkg/__init__.py"),
            ("pkg.a", "pkg/a.py"),
            ("pkg.sub", "pkg/sub/__init__.py"),
            ("pkg.sub.b", "pkg/sub/b.py"),
            ("pkg.sub.c", "pkg/sub/c.py"),
            ("pkg.d", "pkg/d.py"),
            ("pkg.e", "pkg/e.py"),
        ]
    )
    assert collector.collected_files == expected
    # Depth first: each module's imports in turn, each before the modules it imports.
    assert collector.collection_order == ["pkg", "pkg.a", "pkg.sub.c", "pkg.e", "pkg.sub.b", "pkg.d", "pkg.sub"]


@pytest.mark.parametrize(
    "bad_text, message",
    [
        ("from ..up import x\n", "attempted relative import beyond top-level package pkg 2"),
        ("def broken(:\n", "unexpected error where success was required: "),
    ],
)
def test_a_fatal_error_keeps_only_the_entry_of_the_module_named_in_the_call(package, bad_text, message):
    root = package(
        {
            "other.py": "",
            "pkg/__init__.py": "import pkg.ok\nfrom . import bad\n",
            "pkg/ok.py": "import pkg.deeper\n",
            "pkg/deeper.py": "",
            "pkg/bad.py": bad_text,
        }
    )
    collector = collect("other")
    before = collector.collected_files
    error = fatal_error_of(lambda: collector._process_module("pkg"))
    assert message in str(error)
    assert collector.collected_files == {**before, **dict([entry(root, "pkg", "pkg/__init__.py")])}
    assert collector.collection_order == ["other", "pkg"]
    # The collector is free again and goes on collecting.
    collector._process_module("pkg.ok")
    assert names(collector) == ["other", "pkg", "pkg.deeper", "pkg.ok"]
    assert collector.collection_order == ["other", "pkg", "pkg.ok", "pkg.deeper"]


def test_cycles_and_self_imports_walk_each_module_once(package, host_calls):
    package({"a.py": "import a\nimport b\n", "b.py": "from a import *\nimport b\n"})
    collector = collect("a")
    assert names(collector) == ["a", "b"]
    # a: the entry, and `import a` twice (the name, then the set). b: `import b` in a
    # twice, and in b twice; a: `from a import *` in b once. Another walk of either
    # module would ask again.
    assert collections.Counter(host_calls) == {"a": 4, "b": 4}


def test_importing_a_dotted_name_asks_for_that_module_only(package, host_calls):
    package({"m.py": "import a.b.c\n", "a/__init__.py": "", "a/b/__init__.py": "", "a/b/c.py": ""})
    collector = collect("m")
    assert host_calls == ["m", "a.b.c", "a.b.c"]
    assert names(collector) == ["a.b.c", "m"]


def test_standard_library_modules_never_reach_the_host(package, host_calls):
    package({"m.py": "import os, os.path, json\nfrom __future__ import annotations\n__import__('sys')\n"})
    collect("os", "os.path", "__future__", "m")
    assert host_calls == ["m"]


def test_import_aliases_bring_in_the_modules_standing_for_others(package, host_calls):
    package(
        {
            "m.py": "from six import moves\n",
            "six/__init__.py": "",
            "six/moves.py": "",
            "lib/__init__.py": "",
            "lib/six/__init__.py": "",
            "lib/six/moves.py": "",
        }
    )
    collector = collect("m", import_aliases={"six.moves": "lib.six.moves"})
    assert set(host_calls) == {"m", "six", "lib.six", "six.moves", "lib.six.moves"}
    assert names(collector) == ["lib.six", "lib.six.moves", "m", "six", "six.moves"]


def test_dynamic_imports_with_literal_names_are_followed(package):
    package(
        {
            "m1.py": "import importlib\nimportlib.import_module('d1')\nname = 'd4'\nimportlib.import_module(name)\n",
            "m2.py": "import importlib as il\ndef f():\n    return il.import_module('d2')\n",
            "m3.py": "x = [__import__('d3')]\n",
            "m4.py": "from importlib import import_module\nimport_module('d5')\n",
            **{f"d{n}.py": "" for n in range(1, 6)},
        }
    )
    collector = collect("m1", "m2", "m3", "m4")
    assert names(collector) == ["d1", "d2", "d3", "m1", "m2", "m3", "m4"]


def test_modules_that_import_statements_name_and_the_host_does_not_find_are_listed(package):
    package(
        {
            "pkg/__init__.py": (
                "import missing_a, os, pkg.sub\n"
                "from missing_b.deep import x\n"
                "from . import not_a_module, sub\n"
                "from .missing_c import y\n"
                "from pkg import sub as again\n"
                "import pkg.gone\n"
                "def f():\n    import missing_d\n"
                "import importlib\nimportlib.import_module('missing_e')\n"
            ),
            "pkg/sub.py": "",
        }
    )
    collector = collect("pkg")
    # Names imported from a module that is there may be attributes: only modules count.
    assert collector.unfound_modules == {"missing_a", "missing_b.deep", "pkg.missing_c", "pkg.gone", "missing_d"}


def test_a_long_chain_of_imports_is_followed_depth_first_on_a_small_stack(package, host_calls):
    # A walk that recursed once per import would overflow a thread stack of 512 KiB
    # within a few hundred modules of this chain.
    length = 3000
    files = {f"a/m{i}.py": f"import a.m{i + 1}\n" for i in range(length - 1)}
    files.update({"a/__init__.py": "", f"a/m{length - 1}.py": "import a.m0\n"})
    package(files)
    outcome = {}

    def run():
        try:
            outcome["collector"] = collect("a.m0")
        except BaseException as error:
            outcome["error"] = error

    previous = threading.stack_size(512 * 1024)
    try:
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert "error" not in outcome
    assert len(outcome["collector"].collected_files) == length
    # Down the chain, then back to the start. Each `import` asks twice for the module it
    # names (the name, then the set of names), both as the walk of the module holding it
    # begins, so that the file can be read ahead.
    down = [f"a.m{i}" for i in range(1, length)]
    assert host_calls == ["a.m0", *[name for name in down for _ in range(2)], "a.m0", "a.m0"]


# ----- Files -----


def test_an_extension_module_is_recorded_without_text(package):
    native = "fast" + EXTENSION_SUFFIXES[0]
    root = package({"m.py": "import fast\n", native: b"\x7fELF not really"})
    collector = collect("m")
    assert collector.collected_files[("fast", root / native)] is None
    # The listing without texts says the same.
    assert collector.collected_modules == {("m", root / "m.py"): True, ("fast", root / native): False}


def remove_after_locating(monkeypatch, spec_to_remove):
    find = module_spec.find_module_path

    def find_then_remove(spec):
        found = find(spec)
        # The finder keeps its answer after the file is gone, so it is asked again for
        # a file removed already.
        if spec == spec_to_remove and found is not None and os.path.exists(found.origin):
            os.remove(found.origin)
        return found

    monkeypatch.setattr(module_spec, "find_module_path", find_then_remove)


def test_a_file_that_cannot_be_read_is_skipped_without_an_entry(package, monkeypatch, capfd):
    root = package({"m.py": "import bad\n", "bad.py": "x = 1\n"})
    remove_after_locating(monkeypatch, "bad")
    collector = collect("m")
    assert names(collector) == ["m"]
    assert capfd.readouterr() == ("", "")
    # Nothing was recorded, so a later call tries again.
    monkeypatch.undo()
    (root / "bad.py").write_text("x = 1\n")
    collector._process_module("bad")
    assert names(collector) == ["bad", "m"]


@pytest.mark.parametrize(
    "source",
    [b"x = '\xe9'\n", b"\xef\xbb\xbf# coding: latin-1\nx = 1\n", b"# coding: no-such-codec\n"],
    ids=["not UTF-8, nothing declared", "byte order mark and latin-1", "unknown encoding"],
)
def test_a_file_that_cannot_be_decoded_stops_the_walk(package, source):
    # Never skipped: the module's imports would go unfollowed and what it uses uncounted.
    package({"m.py": "import bad\n", "bad.py": source})
    collector = FileCollector("pkg", {})
    error = fatal_error_of(lambda: collector._process_module("m"))
    assert "ParseError { kind: SyntaxError" in str(error)
    # As after a syntax error: what the collector held before, and the module named.
    assert names(collector) == ["m"]


@pytest.mark.parametrize("entry", ["big", "m"], ids=["the entry module", "a module it imports"])
def test_a_module_of_more_source_than_the_limit_stops_the_collection_before_it_is_parsed(package, entry):
    source = "x = 1\n" + "# " + "a" * 997 + "\n"
    root = package({"m.py": "import small\nimport big\n", "small.py": "x = 1\n", "big.py": source})
    collector = FileCollector("pkg", {})
    collector.max_module_bytes = len(source) - 1
    error = fatal_error_of(lambda: collector._process_module(entry))
    assert str(error) == f"module too large: {len(source)} bytes, more than {len(source) - 1}: {root / 'big.py'}"
    # A module of just the limit is read.
    collector = FileCollector("pkg", {})
    collector.max_module_bytes = len(source)
    collector._process_module(entry)
    assert ("big", root / "big.py") in collector.collected_files


# ----- The host callback -----


def replace_host(monkeypatch, callback):
    monkeypatch.setattr(module_spec, "find_module_path", callback)


@pytest.mark.parametrize(
    "answer",
    [
        lambda path: None,
        lambda path: types.SimpleNamespace(origin=None, name="m"),
    ],
    ids=["no module", "no origin"],
)
def test_a_module_without_file_is_skipped_silently(tmp_path, monkeypatch, capfd, answer):
    make_tree(tmp_path, {"m.py": ""})
    asked = []

    def callback(spec):
        asked.append(spec)
        return answer(tmp_path / "m.py")

    replace_host(monkeypatch, callback)
    collector = collect("m")
    assert asked == ["m"]
    assert collector.collected_files == {}
    assert capfd.readouterr() == ("", "")


def raise_not_found(spec):
    raise ModuleNotFoundError(f"no module named {spec!r}")


FAILING_CALLBACKS = pytest.mark.parametrize(
    "callback, expected_in_line",
    [
        (raise_not_found, repr(ModuleNotFoundError)),
        (lambda spec: types.SimpleNamespace(origin=Path("/x/m.py"), name=spec), "cannot be cast as 'str'"),
        (lambda spec: types.SimpleNamespace(origin="/x/m.py", name=None), "cannot be cast as 'str'"),
        (lambda spec: object(), "origin"),
    ],
    ids=["raises", "path origin", "name not str", "no origin attribute"],
)


@FAILING_CALLBACKS
def test_a_failing_callback_prints_one_line_and_raises_nothing(monkeypatch, capfd, callback, expected_in_line):
    replace_host(monkeypatch, callback)
    collector = collect("pkg.mod")
    assert collector.collected_files == {}
    out, err = capfd.readouterr()
    assert err == ""
    assert out.count("\n") == 1 and out.endswith(", pkg.mod\n")
    assert expected_in_line in out


@FAILING_CALLBACKS
def test_a_failing_callback_stops_a_collector_told_to_stop_and_prints_nothing(
    tmp_path, monkeypatch, capfd, callback, expected_in_line
):
    make_tree(tmp_path, {"pkg/mod.py": "from . import sib\n"})

    def failing_below_the_entry(spec):
        if spec == "pkg.mod":
            return types.SimpleNamespace(origin=str(tmp_path / "pkg/mod.py"), name=spec)
        return callback(spec)

    replace_host(monkeypatch, failing_below_the_entry)
    collector = FileCollector("pkg", {})
    collector.stop_on_failed_lookup = True
    error = fatal_error_of(lambda: collector._process_module("pkg.mod"))
    assert str(error).startswith("locating module 'pkg.sib' failed: PythonException {")
    assert expected_in_line in str(error)
    assert capfd.readouterr().out == ""
    # As after any stop: the module named in the call, and nothing it reached.
    assert names(collector) == ["pkg.mod"]


def test_a_path_that_is_not_utf8_is_located_and_handed_back_as_the_host_names_it(tmp_path):
    # The host names such paths as os.fsdecode does (lone surrogates for the bytes that
    # are not UTF-8); the core takes them back to those bytes.
    root = os.fsencode(tmp_path) + b"/r\xff\xe9"
    os.makedirs(root + b"/pkg/d\xff")
    for relative, text in {b"pkg/__init__.py": b"", b"pkg/mod.py": b"from pkg import sib\n", b"pkg/sib.py": b""}.items():
        with open(root + b"/" + relative, "wb") as file:
            file.write(text)
    configure_roots([os.fsdecode(root)])
    collector = collect("pkg.mod")
    assert sorted(collector.collected_files) == [
        (name, Path(os.fsdecode(root + b"/pkg/" + file)))
        for name, file in [("pkg", b"__init__.py"), ("pkg.mod", b"mod.py"), ("pkg.sib", b"sib.py")]
    ]
    assert collector.collected_files[("pkg.mod", Path(os.fsdecode(root + b"/pkg/mod.py")))] == "from pkg import sib\n"


def test_the_entry_carries_the_name_the_callback_reports(tmp_path, monkeypatch):
    make_tree(tmp_path, {"pkg/mod.py": "from . import sib\n", "pkg/sib.py": ""})
    asked = []

    def callback(spec):
        asked.append(spec)
        origin = {"entry": "pkg/mod.py", "pkg.sib": "pkg/sib.py"}.get(spec)
        return origin and types.SimpleNamespace(origin=str(tmp_path / origin), name="pkg.mod" if spec == "entry" else spec)

    replace_host(monkeypatch, callback)
    collector = collect("entry")
    # Relative imports resolve against the reported name.
    assert set(asked) == {"entry", "pkg", "pkg.sib", "pkg.sib.sib"}
    assert names(collector) == ["pkg.mod", "pkg.sib"]


@pytest.mark.parametrize(
    "action, message",
    [
        (lambda collector: collector.collected_files, EXCLUSIVE_USE),
        (lambda collector: collector.package, EXCLUSIVE_USE),
        (lambda collector: collector._process_module("other"), IN_USE),
        (lambda collector: setattr(collector, "package", "other"), IN_USE),
    ],
    ids=["read collected_files", "read package", "call _process_module", "assign package"],
)
def test_a_callback_cannot_use_the_running_collector(package, monkeypatch, action, message):
    package({"m.py": "import n\n", "n.py": ""})
    collector = FileCollector("pkg", {})
    raised = []
    find = module_spec.find_module_path

    def callback(spec):
        try:
            action(collector)
        except RuntimeError as error:
            raised.append(str(error))
        return find(spec)

    replace_host(monkeypatch, callback)
    collector._process_module("m")
    assert len(raised) == 3 and all(message in text for text in raised)
    # Nothing changed by the attempts, and the collector is free again.
    monkeypatch.undo()
    assert names(collector) == ["m", "n"]
    assert collector.package == "pkg"


# ----- A real package against modulefinder -----

REAL_PACKAGE = "networkx"


def real_package_root(tmp_path):
    """A root holding the installed package alone (a link to its folder), so that
    neither side wanders into other installed packages it imports here and there."""
    real = pytest.importorskip(REAL_PACKAGE)
    (tmp_path / REAL_PACKAGE).symlink_to(Path(real.__file__).parent, target_is_directory=True)
    return str(tmp_path)


def is_in(name, package):
    return name == package or name.startswith(package + ".")


def test_a_real_package_reaches_every_module_modulefinder_finds(tmp_path):
    root = real_package_root(tmp_path)
    configure_roots([root])
    collector = collect(REAL_PACKAGE)
    collected = {name for name, _ in collector.collected_files}

    # Only the package's folder and the standard library are searched, so that both
    # see the same files; modulefinder follows the standard library too, which the
    # collector never does.
    finder = modulefinder.ModuleFinder(path=[root, sysconfig.get_paths()["stdlib"]])
    finder.import_hook(REAL_PACKAGE)
    found = {name for name in finder.modules if is_in(name, REAL_PACKAGE)}

    # modulefinder loads every package above a module it imports (`import a.b.c` loads
    # a and a.b), as the import system does; the collector follows only the module
    # named, and the host collects the packages above separately. Every other module
    # modulefinder finds must be collected.
    parents = {".".join(name.split(".")[:depth]) for name in collected for depth in range(1, name.count(".") + 1)}
    assert found - collected - parents == set()

    # The collector also follows dynamic imports with literal names and tries each name
    # of `from package import name` as a submodule below a module, which modulefinder
    # does only below packages; what it adds must be real modules of the package.
    # (With networkx 3.5 there is no difference either way: both reach the same 283
    # modules, since networkx imports statically and its top module is the entry.)
    extra = {name for name in collected - found if is_in(name, REAL_PACKAGE)}
    for name in extra:
        assert module_spec.find_module_path(name) is not None
    assert len(found) > 100
