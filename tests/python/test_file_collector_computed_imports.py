"""FileCollector on dynamic imports whose module name is computed, and on string
literals naming modules: which modules each shape collects, which of them are kept
whole (`computed_import_files`, `string_module_files`), and which calls are reported as
unresolved (`unresolved_imports`). The modules are located by the real host finder on
a small package made in a temporary folder."""

from pathlib import Path

import pytest

from _vorn_rs import FileCollector
from vorn.common.module_spec import configure_roots, invalidate_caches

# pkg/loader.py is the case's module; below pkg.readers lie four modules (one whose name
# is no identifier, which import_module loads all the same), a data file and a bytecode
# cache, which name no modules.
TREE = {
    "pkg/__init__.py": "",
    "pkg/other.py": "",
    "pkg/readers/__init__.py": "",
    "pkg/readers/a.py": "",
    "pkg/readers/data.txt": "a data file",
    "pkg/readers/not-a-module.py": "",
    "pkg/readers/__pycache__/a.cpython-313.pyc": "",
    "pkg/readers/sub/__init__.py": "",
    "pkg/readers/sub/b.py": "",
}

BELOW_READERS = ["pkg.readers.a", "pkg.readers.not-a-module", "pkg.readers.sub", "pkg.readers.sub.b"]
READERS_TREE = ["pkg.loader", "pkg.readers", *BELOW_READERS]
BELOW_PKG = ["pkg.loader", "pkg.other", "pkg.readers", *BELOW_READERS]
PKG_TREE = ["pkg", *BELOW_PKG]


@pytest.fixture(autouse=True)
def restore_roots():
    yield
    configure_roots(None)


def collect_loader(root, source, string_modules=False):
    tree = dict(TREE, **{"pkg/loader.py": source})
    for relative, text in tree.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    configure_roots([root])
    collector = FileCollector("pkg", {})
    collector.collect_string_modules = string_modules
    collector._process_module("pkg.loader")
    return collector


def names(locations):
    return sorted(name for name, _ in locations)


# Each recognised shape: the modules collected, and those kept whole.
COMPUTED_SHAPES = [
    ("concatenation", 'import importlib\nimportlib.import_module("pkg.readers." + name)\n', READERS_TREE),
    ("concatenated literals", 'import importlib\nimportlib.import_module("pkg." + "readers." + name)\n', READERS_TREE),
    ("a literal ending inside a name", 'import importlib\nimportlib.import_module("pkg.readers.a" + suffix)\n', READERS_TREE),
    ("f-string", 'import importlib\nimportlib.import_module(f"pkg.readers.{name}")\n', READERS_TREE),
    ("t-string", 'import importlib\nimportlib.import_module(t"pkg.readers.{name}")\n', READERS_TREE),
    ("percent formatting", 'import importlib\nimportlib.import_module("pkg.readers.%s" % name)\n', READERS_TREE),
    ("format method", 'import importlib\nimportlib.import_module("pkg.readers.{}".format(name))\n', READERS_TREE),
    ("importlib alias", 'import importlib as il\nil.import_module("pkg.readers." + name)\n', READERS_TREE),
    (
        "import_module bound by a from-import",
        'from importlib import import_module as load\nload("pkg.readers." + name)\n',
        READERS_TREE,
    ),
    ("__import__", '__import__("pkg.readers." + name)\n', READERS_TREE),
    ("__import__ with a computed fromlist", '__import__("pkg.readers", fromlist=[name])\n', READERS_TREE),
    ("__import__ relative by level", '__import__("readers." + name, globals(), locals(), [], 1)\n', READERS_TREE),
    (
        "relative with __package__",
        'import importlib\nimportlib.import_module(".readers." + name, __package__)\n',
        READERS_TREE,
    ),
    (
        "relative with a literal package keyword",
        'import importlib\nimportlib.import_module(f".{name}", package="pkg.readers")\n',
        READERS_TREE,
    ),
    (
        "a name relative to a literal package",
        'import importlib\nname = f".{kind}"\nimportlib.import_module(name, "pkg.readers")\n',
        READERS_TREE,
    ),
    ("a name with a literal package keyword", 'import importlib\nimportlib.import_module(name, package="pkg.readers")\n', READERS_TREE),
    # pkg.loader is not a package: __name__ resolves below the module itself.
    ("relative to __spec__.parent", 'import importlib\nimportlib.import_module("." + name, __spec__.parent)\n', PKG_TREE),
]


@pytest.mark.parametrize("source, expected", [case[1:] for case in COMPUTED_SHAPES], ids=[c[0] for c in COMPUTED_SHAPES])
def test_a_computed_import_collects_every_module_below_its_package_and_keeps_them_whole(tmp_path, source, expected):
    collector = collect_loader(tmp_path, source)
    assert names(collector.collected_files) == expected
    # The package itself is imported by its exact name; what lies below it may be loaded.
    package_part = "pkg" if expected == PKG_TREE else "pkg.readers"
    assert names(collector.computed_import_files) == [name for name in expected if name.startswith(package_part + ".")]
    assert collector.unresolved_imports == []
    assert collector.string_module_files == frozenset()


def test_kept_whole_entries_are_keys_of_collected_files(tmp_path):
    collector = collect_loader(tmp_path, 'import pkg.readers.a\n__import__("pkg.readers." + name)\n')
    # Reached by an import first, and by the computed name after: kept whole all the same.
    assert names(collector.computed_import_files) == BELOW_READERS
    assert collector.computed_import_files <= collector.collected_files.keys()
    assert (("pkg.readers.a", tmp_path / "pkg/readers/a.py")) in collector.computed_import_files


# Calls whose module name has no literal package part: nothing is collected, and each
# call is reported as written.
UNRESOLVED_SHAPES = [
    ("a name", "import importlib\nimportlib.import_module(name)\n", "importlib.import_module(name)"),
    ("__import__ of a name", "__import__(name)\n", "__import__(name)"),
    ("f-string starting with a value", 'import importlib\nimportlib.import_module(f"{base}.x")\n', 'importlib.import_module(f"{base}.x")'),
    ("a variable prefix", "import importlib\nimportlib.import_module(prefix + name)\n", "importlib.import_module(prefix + name)"),
    ("a table lookup", "import importlib\nimportlib.import_module(TABLE[name])\n", "importlib.import_module(TABLE[name])"),
    ("no dot in the literal", 'import importlib\nimportlib.import_module("pkg" + name)\n', 'importlib.import_module("pkg" + name)'),
    ("relative without a package", 'import importlib\nimportlib.import_module("." + name)\n', 'importlib.import_module("." + name)'),
    (
        "relative with a package held in a variable",
        'import importlib\nimportlib.import_module("." + name, base)\n',
        'importlib.import_module("." + name, base)',
    ),
    ("relative above the top-level package", '__import__("x." + name, None, None, [], 3)\n', '__import__("x." + name, None, None, [], 3)'),
    ("from-import binding", "from importlib import import_module\nimport_module(name)\n", "import_module(name)"),
    (
        "a call on the module imported",
        "import importlib\n\nimportlib.import_module(\n    name\n).read(text)\n",
        "importlib.import_module(\n    name\n)",
    ),
]


@pytest.mark.parametrize("source, expression", [c[1:] for c in UNRESOLVED_SHAPES], ids=[c[0] for c in UNRESOLVED_SHAPES])
def test_a_computed_import_without_a_package_part_is_reported_unresolved(tmp_path, source, expression):
    collector = collect_loader(tmp_path, source)
    assert names(collector.collected_files) == ["pkg.loader"]
    assert collector.computed_import_files == frozenset()
    line = source[: source.rindex(expression.split("(")[0])].count("\n") + 1
    assert collector.unresolved_imports == [(tmp_path / "pkg/loader.py", line, expression)]


# Literal names keep their meaning: exactly the module named, nothing kept whole.
LITERAL_SHAPES = [
    ("importlib", 'import importlib\nimportlib.import_module("pkg.other")\n', ["pkg.loader", "pkg.other"]),
    ("complete concatenation", 'import importlib\nimportlib.import_module("pkg." + "other")\n', ["pkg.loader", "pkg.other"]),
    ("relative with __package__", 'import importlib\nimportlib.import_module(".other", __package__)\n', ["pkg.loader", "pkg.other"]),
    ("__import__ with a literal fromlist", '__import__("pkg.readers", None, None, ["a"])\n', ["pkg.loader", "pkg.readers", "pkg.readers.a"]),
    ("standard library package part", 'import importlib\nimportlib.import_module("encodings." + name)\n', ["pkg.loader"]),
]


@pytest.mark.parametrize("source, expected", [c[1:] for c in LITERAL_SHAPES], ids=[c[0] for c in LITERAL_SHAPES])
def test_literal_names_collect_exactly_the_module_named(tmp_path, source, expected):
    collector = collect_loader(tmp_path, source, string_modules=True)
    assert names(collector.collected_files) == expected
    assert collector.computed_import_files == frozenset()
    assert collector.string_module_files == frozenset()
    assert collector.unresolved_imports == []


def test_a_literal_name_through_a_from_import_binding_is_only_a_string(tmp_path):
    source = 'from importlib import import_module\nimport_module("pkg.other")\n'
    # Not followed as an import, as before; with strings on, the string names the module.
    assert names(collect_loader(tmp_path, source).collected_files) == ["pkg.loader"]
    collector = collect_loader(tmp_path, source, string_modules=True)
    assert names(collector.string_module_files) == ["pkg.other"]


STRING_CASES = [
    ("a module name", 'TABLE = {"a": "pkg.readers.a"}\n', ["pkg.loader", "pkg.readers.a"], ["pkg.readers.a"]),
    ("a package part", 'PREFIX = "pkg.readers."\n', READERS_TREE, BELOW_READERS),
    ("in a function body", 'def f():\n    return "pkg.other"\n', ["pkg.loader", "pkg.other"], ["pkg.other"]),
    ("implicitly concatenated", 'NAME = ("pkg."\n        "other")\n', ["pkg.loader", "pkg.other"], ["pkg.other"]),
    ("no such module", 'NAME = "pkg.missing"\n', ["pkg.loader"], []),
    ("not a dotted name", 'TEXT = "pkg.other is fine"\n', ["pkg.loader"], []),
    ("outside the package", 'NAME = "readers.a"\n', ["pkg.loader"], []),
    ("the package alone", 'NAME = "pkg"\n', ["pkg.loader"], []),
    (
        "relative, beside a computed import with a package",
        'import importlib\nTABLE = {"a": ".readers.a", "o": ".other"}\nimportlib.import_module(TABLE[n], __package__)\n',
        ["pkg.loader", "pkg.other", "pkg.readers.a"],
        ["pkg.other", "pkg.readers.a"],
    ),
    ("relative, with no computed import", 'TABLE = {"a": ".readers.a"}\n', ["pkg.loader"], []),
    (
        "relative, beside a computed import without a package",
        'import importlib\nTABLE = {"a": ".readers.a"}\nimportlib.import_module(TABLE[n])\n',
        ["pkg.loader"],
        [],
    ),
    # A module and a name in it: the longest prefix that is a module is collected, and
    # counting finds the name.
    ("a module and an attribute", 'TABLE = {"x": "pkg.readers.a.Reader"}\n', ["pkg.loader", "pkg.readers.a"], []),
    ("a module, a class and a method", 'NAME = "pkg.readers.sub.b.Reader.read"\n', ["pkg.loader", "pkg.readers.sub.b"], []),
    ("an attribute of the top package", 'NAME = "pkg.VERSION"\n', ["pkg.loader"], []),
    ("an entry point", 'EP = "pkg.readers.a:Reader"\n', ["pkg.loader", "pkg.readers.a"], []),
    # Everything would be kept whole: a prefix must name a package below the top one.
    ("the package alone as a prefix", 'PREFIX = "pkg."\n', ["pkg.loader"], []),
]


@pytest.mark.parametrize(
    "source, expected, kept_whole", [c[1:] for c in STRING_CASES], ids=[c[0] for c in STRING_CASES]
)
def test_strings_naming_modules_of_the_package_collect_them_whole(tmp_path, source, expected, kept_whole):
    collector = collect_loader(tmp_path, source, string_modules=True)
    assert names(collector.collected_files) == expected
    assert names(collector.string_module_files) == kept_whole
    assert collector.computed_import_files == frozenset()


def test_strings_are_not_followed_unless_asked(tmp_path):
    collector = collect_loader(tmp_path, 'TABLE = {"a": "pkg.readers.a", "r": "pkg.readers."}\n')
    assert collector.collect_string_modules is False
    assert names(collector.collected_files) == ["pkg.loader"]
    assert collector.string_module_files == frozenset()


def test_new_attributes_are_read_only_and_the_switch_takes_only_bools():
    collector = FileCollector("pkg", {})
    for attribute in ("computed_import_files", "string_module_files", "unresolved_imports"):
        with pytest.raises(AttributeError):
            setattr(collector, attribute, getattr(collector, attribute))
    with pytest.raises(TypeError, match="'int' object cannot be cast as 'bool'"):
        collector.collect_string_modules = 1
    collector.collect_string_modules = True
    assert collector.collect_string_modules is True


def test_a_fatal_error_drops_what_the_call_marked(tmp_path):
    source = '__import__("pkg.readers." + name)\n__import__(other)\nfrom . import broken\n'
    collector = collect_loader(tmp_path, "")
    (tmp_path / "pkg/broken.py").write_text("def broken(:\n")
    (tmp_path / "pkg/entry.py").write_text(source)
    invalidate_caches()
    with pytest.raises(BaseException) as raised:
        collector._process_module("pkg.entry")
    assert type(raised.value).__name__ == "FatalError"
    # As for the entries found below the module named in the call.
    assert names(collector.collected_files) == ["pkg.entry", "pkg.loader"]
    assert collector.computed_import_files == frozenset()
    assert collector.unresolved_imports == []
