"""ReferencesCounter on imports that stay for the effects of importing their module: the
import alone is counted (under the key of the importing and the imported module) when
the module surely binds every name imported, and the names themselves, as before, when
one of them may be missing, so that the import fails where it failed."""

import pathlib

import pytest

from _vorn_rs import ReferencesCounter

IMPORTER = "from .m import a, b as c\n"
EFFECTS = "print('loaded')\n"
KEY = "pkg.x>pkg.m"

# (title, pkg/m.py, pkg/x.py, whether the import alone counts, whether pkg.m.a counts)
CASES = [
    ("definitions and assignments", EFFECTS + "def a(): pass\nb: int = 1\n", IMPORTER, True, False),
    ("imports and classes", EFFECTS + "from os import path as a\nclass b: pass\n", IMPORTER, True, False),
    ("absolute, one name", EFFECTS + "def a(): pass\n", "from pkg.m import a\n", True, False),
    ("effects of a module it imports", "from . import e\ndef a(): pass\nb = 2\n", IMPORTER, True, False),
    ("a name read keeps it", EFFECTS + "def a(): pass\nb = 1\n", IMPORTER + "print(a)\n", True, True),
    ("bound only in an if", EFFECTS + "if len(''):\n    def a(): pass\nb = 1\n", IMPORTER, False, True),
    ("bound only in a try", EFFECTS + "try:\n    a = 1\nexcept Exception:\n    pass\nb = 1\n", IMPORTER,
     False, True),
    ("deleted at top level", EFFECTS + "a = b = 1\ndel a\n", IMPORTER, False, True),
    ("maybe bound by a star import", EFFECTS + "from os.path import *\nb = 1\n", IMPORTER, False, True),
    ("a module without effects", "def a(): pass\nb = 1\n", IMPORTER, False, False),
]


def count(root, modules, counts=None):
    paths = {}
    for relative, source in modules.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(source, encoding="utf-8")
        paths[relative] = path
    counter = ReferencesCounter({"pkg.x": 1, **(counts or {})}, {}, set())
    referenced = None
    for _ in range(10):
        counter.reset_counter()
        for relative, path in paths.items():
            counter.visit_module(str(pathlib.PurePosixPath(relative).with_suffix("")).replace("/", "."), path)
        if counter.referenced_names_count == referenced:
            break
        referenced = counter.referenced_names_count
    return counter.references_counts


@pytest.mark.parametrize("imported_first", [True, False], ids=["imported module first", "importer first"])
@pytest.mark.parametrize("title, module, importer, import_alone, name_counted", CASES, ids=[case[0] for case in CASES])
def test_what_an_import_of_a_module_with_effects_counts(tmp_path, title, module, importer, import_alone, name_counted,
                                                       imported_first):
    modules = {"pkg/__init__.py": "", "pkg/e.py": EFFECTS}
    pair = [("pkg/m.py", module), ("pkg/x.py", importer)]
    modules.update(pair if imported_first else reversed(pair))
    counts = count(tmp_path, modules)
    assert bool(counts.get(KEY)) == import_alone
    assert bool(counts.get("pkg.m.a")) == name_counted
    # Either way the imported module counts as in use, its effects with it.
    assert bool(counts.get(KEY) or counts.get("pkg.m.a")) == ("print" in module or "import e" in module)


LOADS_BY_COMPUTED_NAME = "import importlib\n\nfor name in ('pkg.missing', 'pkg.x'):\n    importlib.import_module(name)\n"
PRINTS_NAMES = "for name in ('pkg.missing', 'pkg.x'):\n    print(name)\n"


@pytest.mark.parametrize("loader_first", [True, False], ids=["loader first", "loader last"])
@pytest.mark.parametrize("loader, names_stay", [(LOADS_BY_COMPUTED_NAME, True), (PRINTS_NAMES, False)],
                         ids=["a computed import", "no computed import"])
def test_a_module_named_by_a_string_of_a_computed_import_keeps_the_names(tmp_path, loader, names_stay, loader_first):
    # What the computed import returns may be pkg.x, whose names are then read out of sight.
    modules = {"pkg/__init__.py": "", "pkg/m.py": EFFECTS + "def a(): pass\nb = 1\n", "pkg/x.py": IMPORTER}
    loaders = {"pkg/loader.py": loader}
    modules = {**loaders, **modules} if loader_first else {**modules, **loaders}
    counts = count(tmp_path, modules, {"pkg.loader": 1})
    assert counts.get(KEY)
    assert bool(counts.get("pkg.m.a")) == names_stay
    assert bool(counts.get("pkg.m.b")) == names_stay
