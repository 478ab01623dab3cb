"""NodesRemover.process_module: what stays in a module, how it is written back, and what
happens on disk when nothing stays.

Rewritten modules are compared with CPython's own parse of the expected text (`ast.dump`),
and every rewritten text must compile.
"""

import ast
import os

import pytest

from _vorn_rs import NodesRemover

SPEC = "pkg.mod"
PATH = "pkg/mod.py"

COMPOUND_STATEMENTS = """\
if __name__ == "__main__":
    def main():
        pass
try:
    import json
except ImportError:
    json = None
for i in range(3):
    def h():
        pass
while False:
    x = 1
with open("f") as handle:
    y = 2
match y:
    case 1:
        z = 3
"""

OTHER_KINDS = """\
'''Docstring.'''
type Alias = int
global g
print(1)
pass
del g
assert True
raise SystemExit
"""

CLASS_WITH_METHODS = """\
class C:
    def m(self):
        pass

    def n(self):
        pass
"""

FUTURE_AND_ALL = """\
from __future__ import annotations
__all__ = ["f"]
def f():
    pass
"""

STAR_AND_KNOWN = "import pkg.a\nfrom pkg.a import *\ny = 1\n"

# id, source of pkg/mod.py, references_counts, known_modules, expected source, statements removed
REWRITES = [
    ("unreferenced method of a kept class", CLASS_WITH_METHODS,
     {"pkg.mod.C": 1, "pkg.mod.C.n": 1}, set(),
     "class C:\n    def n(self):\n        pass\n", 1),
    ("methods are judged by their scoped names", CLASS_WITH_METHODS,
     {"pkg.mod.C": 1, "pkg.mod.m": 1, "pkg.mod.n": 1}, set(),
     "class C:\n    pass\n", 2),
    ("a scope ends with its definition", CLASS_WITH_METHODS + "def m():\n    pass\n",
     {"pkg.mod.C": 1, "pkg.mod.C.m": 1, "pkg.mod.C.n": 1}, set(),
     CLASS_WITH_METHODS, 1),
    ("local of a kept function", "def f():\n    x = 1\n    y = 2\n    return y\n",
     {"pkg.mod.f": 1, "pkg.mod.f.y": 1, "pkg.mod.x": 1}, set(),
     "def f():\n    y = 2\n    return y\n", 1),
    ("emptied function body", "def f():\n    x = 1\n",
     {"pkg.mod.f": 1}, set(),
     "def f():\n    pass\n", 1),
    ("nested definitions", "class A:\n    class B:\n        def c(self):\n            import os\n            v = 1\n",
     {"pkg.mod.A": 1, "pkg.mod.A.B": 1, "pkg.mod.A.B.c": 1, "os": 1}, set(),
     "class A:\n    class B:\n        def c(self):\n            import os\n", 1),
    ("zero counts are no references", "def f():\n    pass\nx = 1\n",
     {"pkg.mod.f": 0, "pkg.mod.x": 1}, set(),
     "x = 1\n", 1),
    ("module-level compound statements stay whole", COMPOUND_STATEMENTS + "def unused():\n    pass\n",
     {}, set(),
     COMPOUND_STATEMENTS, 1),
    ("a compound statement in a kept function stays whole", "def f():\n    if f:\n        y = 1\n    z = 2\n",
     {"pkg.mod.f": 1}, set(),
     "def f():\n    if f:\n        y = 1\n", 1),
    ("assignments that bind names their own names leave out stay",
     "[a, b] = 1, 2\nfirst, *rest = 1, 2\nx = 3\n",
     {"pkg.mod.b": 1}, set(),
     "[a, b] = 1, 2\nfirst, *rest = 1, 2\n", 1),
    ("stores into objects stay in a module in use",
     "import os, sys\nos.environ['MODE'] = 'x'\nsys.modules[__name__].flag = 1\nd = {}\n",
     {"pkg.mod": 1}, set(),
     "os.environ['MODE'] = 'x'\nsys.modules[__name__].flag = 1\n", 2),
    ("stores into objects are judged by their names in a module not in use",
     "import os\nos.environ['MODE'] = 'x'\nx = 1\n",
     {"pkg.mod.x": 1}, set(),
     "x = 1\n", 2),
    ("other kinds always stay", OTHER_KINDS,
     {}, set(),
     OTHER_KINDS, 0),
    ("a docstring keeps the module", "'''Docstring.'''\ndef f():\n    pass\nimport os\n",
     {}, set(),
     "'''Docstring.'''\n", 2),
    ("assignment kinds", "x = y = 1\nz: int = 2\nw: int\nz += 1\nv += 1\n",
     {"pkg.mod.y": 1, "pkg.mod.z": 1}, set(),
     "x = y = 1\nz: int = 2\nz += 1\n", 2),
    ("builtin name", "def len():\n    pass\ndef size():\n    pass\n",
     {"__builtin__.len": 1}, set(),
     "def len():\n    pass\n", 1),
    ("async function", "async def f():\n    x = 1\nasync def g():\n    pass\n",
     {"pkg.mod.f": 1, "pkg.mod.f.x": 1}, set(),
     "async def f():\n    x = 1\n", 1),
    ("import keeps its counted names", "import a, b\n",
     {"a": 1}, set(),
     "import a\n", 0),
    ("import is judged by imported names, not as names", "import a.b as c, d as e\n",
     {"a.b": 1, "e": 1}, set(),
     "import a.b as c\n", 0),
    ("import without counted names", "import a, b\nx = 1\n",
     {"pkg.mod.x": 1, "pkg.mod.a": 1}, set(),
     "x = 1\n", 1),
    ("from import keeps its counted names", "from lib import a, b as c\n",
     {"lib.a": 1, "lib.c": 1}, set(),
     "from lib import a\n", 0),
    ("from import is judged by imported names", "from lib import a, b as c\n",
     {"lib.b": 1}, set(),
     "from lib import b as c\n", 0),
    ("from import without counted names", "from lib import a, b as c\nx = 1\n",
     {"lib.c": 1, "pkg.mod.a": 1, "pkg.mod.x": 1}, set(),
     "x = 1\n", 1),
    ("from import grouped by resolved module", "from . import a, b\n",
     {"pkg.b": 1, "pkg.a.a": 1}, set(),
     "from . import b, a\n", 0),
    ("from import binds each name once", "from lib import a, b as a\n",
     {"lib.a": 1, "lib.b": 1}, set(),
     "from lib import a\n", 0),
    ("imports inside a kept function", "def f():\n    import os, sys\n    from lib import a, b\n    return os\n",
     {"pkg.mod.f": 1, "os": 1, "lib.b": 1}, set(),
     "def f():\n    import os\n    from lib import b\n    return os\n", 0),
    ("star import of a referenced module", "from lib import *\nx = 1\n",
     {"lib.f": 1, "pkg.mod.x": 1}, {"lib"},
     "from lib import *\nx = 1\n", 0),
    ("star import of an unreferenced module", "from lib import *\nx = 1\n",
     {"lib.f": 1, "pkg.mod.x": 1}, set(),
     "x = 1\n", 1),
    ("relative star import", "from .sub import *\nx = 1\n",
     {"pkg.sub.f": 1, "pkg.mod.x": 1}, {"pkg.sub"},
     "from .sub import *\nx = 1\n", 0),
    ("unresolvable star import", "from ..lib import *\nx = 1\n",
     {"pkg.mod.x": 1, "lib": 1, "pkg.lib": 1}, {"lib", "pkg.lib"},
     "x = 1\n", 1),
    ("known module marked by a longer name", STAR_AND_KNOWN,
     {"pkg.ab.f": 1, "pkg.mod.y": 1}, {"pkg.a"},
     STAR_AND_KNOWN, 0),
    ("known module with no counted name below it", STAR_AND_KNOWN,
     {"pkg.ab.f": 1, "pkg.mod.y": 1}, {"pkg.b"},
     "y = 1\n", 2),
    ("future import and __all__ are not exempt", FUTURE_AND_ALL,
     {"pkg.mod.f": 1}, set(),
     "def f():\n    pass\n", 2),
    ("future import and __all__ kept by their counts", FUTURE_AND_ALL,
     {"__future__.annotations": 1, "pkg.mod.__all__": 1}, set(),
     "from __future__ import annotations\n__all__ = ['f']\n", 1),
]


def make_files(root, files):
    """Writes `files` (relative path -> text; a path ending in "/" is a folder) under root."""
    for relative, text in files.items():
        path = root / relative
        if relative.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(text.encode())


def snapshot(root):
    """Every file (with its bytes) and folder (None) under root, by relative path."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as handle:
                found[os.path.relpath(path, root)] = handle.read()
    return found


def same_tree(actual, expected):
    return ast.dump(ast.parse(actual)) == ast.dump(ast.parse(expected))


@pytest.mark.parametrize(
    "source, counts, known, expected, removed", [case[1:] for case in REWRITES], ids=[case[0] for case in REWRITES]
)
def test_rewrite(source, counts, known, expected, removed, tmp_path):
    make_files(tmp_path, {PATH: source, "pkg/__init__.py": ""})
    path = tmp_path / PATH
    remover = NodesRemover(counts, known)
    remover.process_module(SPEC, path)
    rewritten = path.read_text()
    assert same_tree(rewritten, expected), rewritten
    compile(rewritten, str(path), "exec")
    assert remover.statements_removed == removed

    # A rewritten module is written again but loses nothing more.
    remover.process_module(SPEC, str(path))
    assert path.read_text() == rewritten
    assert remover.statements_removed == removed


# The current package: the spec itself for a package's "__init__.py", else its parent.
@pytest.mark.parametrize("path, kept", [("pkg/mod.py", False), ("pkg/mod/__init__.py", True)])
def test_relative_import_resolves_against_current_package(path, kept, tmp_path):
    source = "from .x import y\nz = 1\n"
    make_files(tmp_path, {path: source, "pkg/sibling.py": "", "pkg/mod/sibling.py": ""})
    remover = NodesRemover({"pkg.mod.x.y": 1, "pkg.mod.z": 1}, set())
    remover.process_module(SPEC, tmp_path / path)
    assert same_tree((tmp_path / path).read_text(), source if kept else "z = 1\n")
    assert remover.statements_removed == (0 if kept else 1)


def test_rewrite_keeps_the_module_style(tmp_path):
    make_files(tmp_path, {PATH: "class C:\r\n\tx = 'a'\r\n\ty = \"b\"\r\n"})
    path = tmp_path / PATH
    NodesRemover({"pkg.mod.C": 1, "pkg.mod.C.x": 1}, set()).process_module(SPEC, path)
    assert path.read_bytes() == b"class C:\r\n\tx = 'a'\r\n\r\n\r\n"


def test_unchanged_module_is_written_in_generated_form(tmp_path):
    make_files(tmp_path, {PATH: "x  =  1   # a comment\n\n\n\ny = 2\n"})
    path = tmp_path / PATH
    remover = NodesRemover({"pkg.mod.x": 1, "pkg.mod.y": 1}, set())
    remover.process_module(SPEC, path)
    assert path.read_text() == "x = 1\ny = 2\n"
    assert remover.statements_removed == 0


EMPTIED = "import os  # unused\n\n\ndef f( ):\n    pass\nx = 1\n"

# id, files under the root, the file processed, the files and folders left afterwards, statements removed
EMPTIED_MODULES = [
    ("module alone: file and folder go, the folder above stays",
     {"outer/pkg/mod.py": EMPTIED}, "outer/pkg/mod.py", {"outer": None}, 3),
    ("module with a sibling: only the file goes",
     {"pkg/mod.py": EMPTIED, "pkg/other.py": "y = 1\n"}, "pkg/mod.py",
     {"pkg": None, "pkg/other.py": b"y = 1\n"}, 3),
    ("empty module file",
     {"pkg/mod.py": "", "pkg/__pycache__/": ""}, "pkg/mod.py",
     {"pkg": None, "pkg/__pycache__": None}, 0),
    ("__init__.py alone: file and folder go",
     {"outer/pkg/__init__.py": EMPTIED}, "outer/pkg/__init__.py", {"outer": None}, 3),
    ("empty __init__.py alone",
     {"pkg/__init__.py": ""}, "pkg/__init__.py", {}, 0),
]

# Siblings that keep an emptied "__init__.py" exactly as it is.
INIT_SIBLINGS = {
    "module": {"pkg/mod.py": "y = 1\n"},
    "subpackage": {"pkg/sub/__init__.py": ""},
    "empty folder": {"pkg/__pycache__/": ""},
    "hidden file": {"pkg/.keep": ""},
}


@pytest.mark.parametrize(
    "files, target, left, removed", [case[1:] for case in EMPTIED_MODULES], ids=[case[0] for case in EMPTIED_MODULES]
)
def test_emptied_module(files, target, left, removed, tmp_path):
    make_files(tmp_path, files)
    remover = NodesRemover({}, set())
    spec = "pkg" if target.endswith("__init__.py") else SPEC
    remover.process_module(spec, tmp_path / target)
    assert snapshot(tmp_path) == left
    assert remover.statements_removed == removed


@pytest.mark.parametrize("sibling", INIT_SIBLINGS.values(), ids=INIT_SIBLINGS.keys())
def test_emptied_init_with_a_sibling_is_left_as_it_was(sibling, tmp_path):
    make_files(tmp_path, {"pkg/__init__.py": EMPTIED, **sibling})
    before = snapshot(tmp_path)
    remover = NodesRemover({}, set())
    remover.process_module("pkg", tmp_path / "pkg/__init__.py")
    assert snapshot(tmp_path) == before
    assert remover.statements_removed == 3
    remover.process_module("pkg", tmp_path / "pkg/__init__.py")
    assert remover.statements_removed == 6


@pytest.mark.parametrize(
    "counts, known_modules",
    [
        # import pkg.mod, or from pkg import mod, in code that stays.
        ({"pkg.mod": 1}, set()),
        # A name below the module is referenced, though the module does not define it.
        ({"pkg.mod.missing": 1}, {"pkg.mod"}),
    ],
)
@pytest.mark.parametrize("target", ["pkg/mod.py", "pkg/__init__.py"])
def test_emptied_module_that_is_referenced_stays_as_an_empty_file(counts, known_modules, target, tmp_path):
    make_files(tmp_path, {target: EMPTIED, "pkg/other.py": "y = 1\n"})
    spec = "pkg" if target.endswith("__init__.py") else SPEC
    counts = {name.replace("pkg.mod", spec): count for name, count in counts.items()}
    known_modules = {name.replace("pkg.mod", spec) for name in known_modules}
    remover = NodesRemover(counts, known_modules)
    remover.process_module(spec, tmp_path / target)
    assert (tmp_path / target).read_bytes() == b""
    assert remover.statements_removed == 3


def test_statements_removed_adds_up_over_modules(tmp_path):
    make_files(tmp_path, {"pkg/a.py": "x = 1\ny = 2\n", "pkg/b.py": "def f():\n    z = 1\n", "pkg/c.py": "w = 1\n"})
    remover = NodesRemover({"pkg.a.y": 1, "pkg.b.f": 1, "pkg.c.w": 1}, set())
    for name in "abc":
        remover.process_module(f"pkg.{name}", tmp_path / f"pkg/{name}.py")
    assert remover.statements_removed == 2


def fatal_error_of(call):
    with pytest.raises(BaseException) as raised:
        call()
    assert type(raised.value).__name__ == "FatalError"
    return raised.value


def test_parse_error_stops_with_file_unchanged(tmp_path):
    make_files(tmp_path, {"pkg/a.py": "x = 1\n", PATH: "x = 1\ndef f(:\n    pass\n"})
    remover = NodesRemover({}, set())
    remover.process_module("pkg.a", tmp_path / "pkg/a.py")
    assert remover.statements_removed == 1
    before = snapshot(tmp_path)
    error = fatal_error_of(lambda: remover.process_module(SPEC, tmp_path / PATH))
    assert str(error).startswith("unexpected error where success was required: ")
    assert snapshot(tmp_path) == before
    assert remover.statements_removed == 1


def test_missing_file(tmp_path):
    make_files(tmp_path, {"pkg/a.py": "x = 1\ny = 2\n"})
    remover = NodesRemover({"pkg.a.x": 1}, set())
    remover.process_module("pkg.a", tmp_path / "pkg/a.py")
    with pytest.raises(FileNotFoundError):
        remover.process_module(SPEC, tmp_path / PATH)
    assert remover.statements_removed == 1
    assert snapshot(tmp_path) == {"pkg": None, "pkg/a.py": b"x = 1\n"}


# A path of one component has the empty path as its folder, and listing that fails:
# a module is already deleted by then, an "__init__.py" is not.
@pytest.mark.parametrize("name, left", [("mod.py", {}), ("__init__.py", {"__init__.py": EMPTIED.encode()})])
def test_emptied_module_without_a_folder_in_its_path(name, left, tmp_path, monkeypatch):
    make_files(tmp_path, {name: EMPTIED})
    monkeypatch.chdir(tmp_path)
    remover = NodesRemover({}, set())
    with pytest.raises(FileNotFoundError):
        remover.process_module("mod", name)
    assert snapshot(tmp_path) == left
    assert remover.statements_removed == 3


def test_a_remover_from_a_counter_is_the_remover_of_its_counts(tmp_path):
    from _vorn_rs import ReferencesCounter

    source = "def used():\n    pass\n\n\ndef unused():\n    pass\n\n\nused()\n"
    for name in ("from_counter", "from_counts"):
        (tmp_path / name).mkdir()
        (tmp_path / name / "m.py").write_text(source)
    counter = ReferencesCounter({"m": 1}, {}, set())
    counter.visit_module("m", tmp_path / "from_counter" / "m.py")
    from_counter = NodesRemover.from_counter(counter, {"m"})
    from_counts = NodesRemover(counter.references_counts, {"m"})
    for remover, name in ((from_counter, "from_counter"), (from_counts, "from_counts")):
        remover.process_module("m", tmp_path / name / "m.py")
    assert (tmp_path / "from_counter/m.py").read_text() == (tmp_path / "from_counts/m.py").read_text()
    assert "unused" not in (tmp_path / "from_counter/m.py").read_text()
    assert from_counter.statements_removed == from_counts.statements_removed == 1


def test_from_counter_takes_only_a_counter():
    with pytest.raises(TypeError, match="'dict' object cannot be cast as 'ReferencesCounter'"):
        NodesRemover.from_counter({"m": 1}, set())


def test_a_remover_from_a_counter_keeps_the_counter(tmp_path):
    import gc

    from _vorn_rs import ReferencesCounter

    (tmp_path / "m.py").write_text("def used():\n    pass\n\n\ndef unused():\n    pass\n\n\nused()\n")
    counter = ReferencesCounter({"m": 1}, {}, set())
    counter.visit_module("m", tmp_path / "m.py")
    remover = NodesRemover.from_counter(counter, {"m"})
    del counter
    gc.collect()
    remover.process_module("m", tmp_path / "m.py")
    assert (tmp_path / "m.py").read_text() == "def used():\n    pass\n\n\nused()\n"


READ_AHEAD_FILES = {
    "pkg/__init__.py": "from .a import f\nfrom .gone import g\n",
    "pkg/a.py": "import os\ndef f():\n    return 1\ndef unused():\n    pass\n",
    "pkg/gone.py": "def g():\n    pass\n",
    "pkg/sub/__init__.py": "x = 1\n",
    "pkg/sub/m.py": "y = 2\nz = 3\n",
}
READ_AHEAD_COUNTS = {"pkg.a.f": 1, "pkg.f": 1, "pkg.sub.m.z": 1, "pkg.sub.m": 1}
READ_AHEAD_ORDER = ["pkg/a.py", "pkg/gone.py", "pkg/sub/m.py", "pkg/sub/__init__.py", "pkg/__init__.py"]


def spec_of(relative):
    return relative.removesuffix(".py").removesuffix("/__init__").replace("/", ".")


def shaken_with_read_ahead(root, read_ahead=None, read_ahead_modules=None):
    make_files(root, READ_AHEAD_FILES)
    remover = NodesRemover(READ_AHEAD_COUNTS, {"pkg", "pkg.a", "pkg.gone", "pkg.sub", "pkg.sub.m"})
    paths = [root / relative for relative in READ_AHEAD_ORDER]
    if read_ahead is not None:
        remover.read_ahead(read_ahead(paths))
    if read_ahead_modules is not None:
        remover.read_ahead_modules(read_ahead_modules([(spec_of(relative), root / relative) for relative in READ_AHEAD_ORDER]))
    for relative, path in zip(READ_AHEAD_ORDER, paths):
        remover.process_module(spec_of(relative), path)
    return snapshot(root), remover.statements_removed


@pytest.mark.parametrize(
    "read_ahead",
    [lambda paths: paths, lambda paths: paths[::-1], lambda paths: paths[:2]],
    ids=["in order", "reversed", "fewer"],
)
def test_reading_ahead_writes_the_same_files(read_ahead, tmp_path):
    expected = shaken_with_read_ahead(tmp_path / "plain")
    assert b"unused" not in expected[0]["pkg/a.py"] and "pkg/gone.py" not in expected[0]
    assert shaken_with_read_ahead(tmp_path / "ahead", read_ahead) == expected


@pytest.mark.parametrize(
    "read_ahead_modules",
    [
        lambda modules: modules,
        lambda modules: modules[::-1],
        lambda modules: modules[:2],
        lambda modules: modules[2:],
        # Rewritten under another spec, the full names differ: such a module is rewritten anew.
        lambda modules: [("pkg.renamed" if spec == "pkg.a" else spec, path) for spec, path in modules],
        lambda modules: [],
    ],
    ids=["in order", "reversed", "fewer", "later ones", "another spec", "none"],
)
def test_rewriting_ahead_writes_the_same_files(read_ahead_modules, tmp_path):
    expected = shaken_with_read_ahead(tmp_path / "plain")
    assert shaken_with_read_ahead(tmp_path / "ahead", read_ahead_modules=read_ahead_modules) == expected


def test_rewriting_ahead_writes_nothing_before_each_module_is_processed(tmp_path):
    make_files(tmp_path, READ_AHEAD_FILES)
    before = snapshot(tmp_path)
    remover = NodesRemover(READ_AHEAD_COUNTS, {"pkg", "pkg.a", "pkg.gone", "pkg.sub", "pkg.sub.m"})
    remover.read_ahead_modules([(spec_of(relative), tmp_path / relative) for relative in READ_AHEAD_ORDER])
    remover.process_module("pkg.a", tmp_path / "pkg/a.py")
    after_one = snapshot(tmp_path)
    assert after_one["pkg/a.py"] != before["pkg/a.py"]
    assert {path: text for path, text in after_one.items() if path != "pkg/a.py"} == {
        path: text for path, text in before.items() if path != "pkg/a.py"
    }
    del remover
    assert snapshot(tmp_path) == after_one


def test_rewriting_ahead_leaves_failures_and_other_encodings_to_the_module_s_own_turn(tmp_path):
    make_files(tmp_path, {"pkg/bad.py": "x = 1\ndef f(:\n", "pkg/ok.py": "kept = 1\ngone = 2\n"})
    (tmp_path / "pkg/latin.py").write_bytes(b"# -*- coding: latin-1 -*-\nkept = '\xe9'\ngone = 2\n")
    remover = NodesRemover({"pkg.latin.kept": 1, "pkg.ok.kept": 1}, set())
    modules = [("pkg.missing", tmp_path / "pkg/missing.py"), ("pkg.bad", tmp_path / "pkg/bad.py"),
               ("pkg.latin", tmp_path / "pkg/latin.py"), ("pkg.ok", tmp_path / "pkg/ok.py")]
    remover.read_ahead_modules(modules)
    with pytest.raises(FileNotFoundError):
        remover.process_module(*modules[0])
    before = snapshot(tmp_path)
    error = fatal_error_of(lambda: remover.process_module(*modules[1]))
    assert str(error).startswith("unexpected error where success was required: ")
    assert snapshot(tmp_path) == before
    remover.process_module(*modules[2])
    assert (tmp_path / "pkg/latin.py").read_bytes() == b"# -*- coding: latin-1 -*-\nkept = '\xe9'\n"
    remover.process_module(*modules[3])
    assert (tmp_path / "pkg/ok.py").read_text() == "kept = 1\n"
    assert remover.statements_removed == 2


def test_a_counter_read_by_a_remover_rewriting_ahead_is_held_until_the_last_module(tmp_path):
    from _vorn_rs import ReferencesCounter

    make_files(tmp_path, {"a.py": "def used():\n    pass\nused()\n", "b.py": "x = 1\n"})
    counter = ReferencesCounter({"a": 1, "b": 1}, {}, set())
    counter.visit_module("a", tmp_path / "a.py")
    remover = NodesRemover.from_counter(counter, {"a", "b"})
    remover.read_ahead_modules([("a", tmp_path / "a.py"), ("b", tmp_path / "b.py")])
    with pytest.raises(RuntimeError, match="the object is already in use"):
        counter.visit_module("b", tmp_path / "b.py")
    assert counter.references_counts["a.used"] > 0  # reading stays open
    remover.process_module("a", tmp_path / "a.py")
    with pytest.raises(RuntimeError, match="the object is already in use"):
        counter.reset_counter()
    remover.process_module("b", tmp_path / "b.py")
    counter.reset_counter()
    # Stopped by another module, or given up for plain reading ahead, the hold ends too.
    remover.read_ahead_modules([("a", tmp_path / "a.py"), ("b", tmp_path / "b.py")])
    remover.process_module("b", tmp_path / "b.py")
    counter.reset_counter()
    remover.read_ahead_modules([("a", tmp_path / "a.py")])
    remover.read_ahead([tmp_path / "a.py"])
    counter.reset_counter()
    remover.read_ahead_modules([("a", tmp_path / "a.py")])
    del remover
    counter.reset_counter()
