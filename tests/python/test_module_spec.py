"""Module lookup on configured roots, on small trees made in temporary folders."""

import os
import sys
import types
from importlib.machinery import (
    BYTECODE_SUFFIXES,
    EXTENSION_SUFFIXES,
    SOURCE_SUFFIXES,
    ExtensionFileLoader,
    FileFinder,
    ModuleSpec,
    PathFinder,
    SourceFileLoader,
    SourcelessFileLoader,
)
from pathlib import Path

import pytest

from vorn.common import module_spec
from vorn.common.module_spec import configure_roots, find_module_path


def make_tree(root, files):
    """Create `files` (relative path -> text; a path ending in "/" is a folder) under root."""
    for relative, text in files.items():
        path = root / relative
        if relative.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    return root


@pytest.fixture(autouse=True)
def restore_roots():
    yield
    configure_roots(None)


EXTENSION = "fast" + EXTENSION_SUFFIXES[0]


@pytest.fixture
def root(tmp_path):
    make_tree(
        tmp_path,
        {
            "top.py": "",
            "pkg/__init__.py": "",
            "pkg/mod.py": "",
            "pkg/sub/__init__.py": "",
            "pkg/sub/leaf.py": "",
            "pkg/" + EXTENSION: "not really a shared object",
            "pkg/compiled" + BYTECODE_SUFFIXES[0]: "",
            "pkg/both.py": "",
            "pkg/both" + EXTENSION_SUFFIXES[0]: "",
            "pkg/plain.py": "",
            "pkg/plain/inner.py": "",
            "pkg/loose/part.py": "",
            "pkg/data.txt": "",
        },
    )
    configure_roots([tmp_path])
    return tmp_path


@pytest.mark.parametrize(
    "spec, origin",
    [
        ("top", "top.py"),
        ("pkg", "pkg/__init__.py"),
        ("pkg.mod", "pkg/mod.py"),
        ("pkg.sub", "pkg/sub/__init__.py"),
        ("pkg.sub.leaf", "pkg/sub/leaf.py"),
        ("pkg.fast", "pkg/" + EXTENSION),
        ("pkg.compiled", "pkg/compiled" + BYTECODE_SUFFIXES[0]),
        # CPython prefers an extension module to source of the same name.
        ("pkg.both", "pkg/both" + EXTENSION_SUFFIXES[0]),
        # A module shadows a folder of the same name, which then has no submodules.
        ("pkg.plain", "pkg/plain.py"),
        ("pkg.plain.inner", None),
        # A folder without __init__ inside a regular package is a namespace package.
        ("pkg.loose.part", "pkg/loose/part.py"),
        ("pkg.missing", None),
        ("missing", None),
        ("missing.mod", None),
        ("pkg.data", None),
        ("pkg.mod.x", None),
    ],
)
def test_finds_modules_and_packages(root, spec, origin):
    found = find_module_path(spec)
    if origin is None:
        assert found is None
    else:
        assert found.name == spec
        assert found.origin == str(root / origin)
        assert isinstance(found.origin, str)


def test_namespace_package_inside_a_package(root):
    found = find_module_path("pkg.loose")
    assert found.name == "pkg.loose"
    assert found.origin is None
    assert list(found.submodule_search_locations) == [str(root / "pkg/loose")]


@pytest.mark.parametrize(
    "spec",
    ["", ".", "..", ".pkg", "pkg.", "pkg..mod", " ", "pkg. ", "pkg/mod", "pkg\0", "../pkg", None, 1, b"pkg", ["pkg"]],
)
def test_odd_specs_find_nothing(root, spec):
    assert find_module_path(spec) is None


def test_namespace_package_across_two_roots(tmp_path):
    first = make_tree(tmp_path / "first", {"ns/a.py": "", "ns/inner/deep.py": "", "ns/shared.py": ""})
    second = make_tree(tmp_path / "second", {"ns/b.py": "", "ns/inner/other.py": "", "ns/shared.py": ""})
    configure_roots([first, second])

    ns = find_module_path("ns")
    assert ns.name == "ns" and ns.origin is None
    assert list(ns.submodule_search_locations) == [str(first / "ns"), str(second / "ns")]
    assert find_module_path("ns.a").origin == str(first / "ns/a.py")
    assert find_module_path("ns.b").origin == str(second / "ns/b.py")
    assert find_module_path("ns.inner").origin is None
    assert find_module_path("ns.inner.deep").origin == str(first / "ns/inner/deep.py")
    assert find_module_path("ns.inner.other").origin == str(second / "ns/inner/other.py")
    # The first root wins.
    assert find_module_path("ns.shared").origin == str(first / "ns/shared.py")


def test_regular_package_in_a_later_root_beats_namespace_portions(tmp_path):
    first = make_tree(tmp_path / "first", {"both/a.py": ""})
    second = make_tree(tmp_path / "second", {"both/__init__.py": "", "both/b.py": ""})
    configure_roots([first, second])
    assert find_module_path("both").origin == str(second / "both/__init__.py")
    assert find_module_path("both.a") is None
    assert find_module_path("both.b").origin == str(second / "both/b.py")


def test_roots_that_are_not_folders_are_skipped(tmp_path):
    real = make_tree(tmp_path / "real", {"mod.py": ""})
    (tmp_path / "file.zip").write_text("")
    configure_roots([tmp_path / "absent", tmp_path / "file.zip", real])
    assert find_module_path("mod").origin == str(real / "mod.py")


def test_vanished_files_are_not_found_once_the_caches_are_dropped(root):
    assert find_module_path("pkg.mod") is not None
    (root / "pkg/mod.py").unlink()
    # Answers are kept until the roots are configured again or the caches dropped.
    assert find_module_path("pkg.mod").origin == str(root / "pkg/mod.py")
    module_spec.invalidate_caches()
    assert find_module_path("pkg.mod") is None

    assert find_module_path("pkg.sub.leaf") is not None
    for path in (root / "pkg/sub/leaf.py", root / "pkg/sub/__init__.py"):
        path.unlink()
    (root / "pkg/sub").rmdir()
    configure_roots([root])
    assert find_module_path("pkg.sub") is None
    assert find_module_path("pkg.sub.leaf") is None


def test_files_added_later_are_found_once_the_caches_are_dropped(root):
    assert find_module_path("pkg.new") is None
    assert find_module_path("pkg.newer.inner") is None
    (root / "pkg/new.py").write_text("")
    (root / "pkg/newer").mkdir()
    (root / "pkg/newer/inner.py").write_text("")
    assert find_module_path("pkg.new") is None
    module_spec.invalidate_caches()
    assert find_module_path("pkg.new").origin == str(root / "pkg/new.py")
    assert find_module_path("pkg.newer.inner").origin == str(root / "pkg/newer/inner.py")


def test_answers_are_new_objects_the_caller_may_change(root):
    first = find_module_path("pkg")
    first.submodule_search_locations.append("/elsewhere")
    first.origin = "/elsewhere/__init__.py"
    second = find_module_path("pkg")
    assert second is not first
    assert second.origin == str(root / "pkg/__init__.py")
    assert list(second.submodule_search_locations) == [str(root / "pkg")]


def test_default_roots_are_sys_path(tmp_path, monkeypatch):
    make_tree(tmp_path, {"onpath.py": ""})
    configure_roots(None)
    monkeypatch.setattr(sys, "path", [str(tmp_path)])
    assert find_module_path("onpath").origin == str(tmp_path / "onpath.py")
    # An empty entry stands for the current folder.
    monkeypatch.setattr(sys, "path", [""])
    monkeypatch.chdir(tmp_path)
    assert find_module_path("onpath").origin == str(tmp_path / "onpath.py")


def test_configured_roots_replace_sys_path(tmp_path):
    configure_roots([tmp_path])
    assert module_spec.configured_roots() == [str(tmp_path)]
    assert find_module_path("os") is None
    configure_roots(None)
    assert module_spec.configured_roots() is None
    assert find_module_path("os") is not None


def test_last_found_origin_names_the_last_file_located(root):
    find_module_path("pkg.mod")
    assert module_spec.last_found_origin() == str(root / "pkg/mod.py")
    find_module_path("pkg.missing")
    assert module_spec.last_found_origin() == str(root / "pkg/mod.py")


BOOBY_TRAP = """\
import pathlib
pathlib.Path({marker!r}).write_text("executed")
raise RuntimeError("this module must never run")
"""


def test_never_imports_the_code_it_finds(tmp_path):
    marker = tmp_path / "executed"
    trap = BOOBY_TRAP.format(marker=str(marker))
    make_tree(
        tmp_path / "root",
        {"trapped/__init__.py": trap, "trapped/sub.py": trap, "trapped/inner/__init__.py": trap, "single.py": trap},
    )
    configure_roots([tmp_path / "root"])
    importer_cache_before = dict(sys.path_importer_cache)

    for spec in ("trapped", "trapped.sub", "trapped.inner", "trapped.inner.absent", "single", "single.absent"):
        find_module_path(spec)

    assert find_module_path("trapped.sub").origin == str(tmp_path / "root/trapped/sub.py")
    assert not marker.exists()
    assert not any(name == "single" or name.startswith("trapped") for name in sys.modules)
    assert dict(sys.path_importer_cache) == importer_cache_before
    assert not any(path.name == "__pycache__" for path in (tmp_path / "root").rglob("*"))


def test_origin_is_text_as_the_core_requires(root):
    found = find_module_path("pkg")
    assert type(found.origin) is str and type(found.name) is str
    assert Path(found.origin).name == "__init__.py"


# ----- Against the import system's own finders -----
#
# Two oracles: a finder that runs importlib's FileFinder in every search location and
# walks a name's components as PathFinder does (the way this module located modules
# before it kept its own listings), and PathFinder itself, given the parents' search
# locations as the import system would have them in sys.modules.

LOADER_DETAILS = (
    (ExtensionFileLoader, EXTENSION_SUFFIXES),
    (SourceFileLoader, SOURCE_SUFFIXES),
    (SourcelessFileLoader, BYTECODE_SUFFIXES),
)


def file_finder_answer(spec, roots):
    components = spec.split(".")
    locations = [root if root else os.getcwd() for root in roots]
    found = None
    for depth in range(1, len(components) + 1):
        if found is not None:
            locations = found.submodule_search_locations
            if not locations:
                return None
        name = ".".join(components[:depth])
        found, portions = None, []
        for location in locations:
            if not os.path.isdir(location):
                continue
            in_location = FileFinder(location, *LOADER_DETAILS).find_spec(name)
            if in_location is None:
                continue
            if in_location.loader is not None:
                found = in_location
                break
            portions.extend(in_location.submodule_search_locations)
        if found is None and portions:
            found = ModuleSpec(name, None, is_package=True)
            found.submodule_search_locations = portions
        if found is None:
            return None
    return found


def path_finder_answer(spec, roots, monkeypatch):
    """PathFinder's answer, with the parent packages' search locations put where it
    looks for them, and a private cache of path entry finders."""
    monkeypatch.setattr(sys, "path_hooks", [FileFinder.path_hook(*LOADER_DETAILS)])
    monkeypatch.setattr(sys, "path_importer_cache", {})
    components = spec.split(".")
    locations = list(roots)
    found = None
    for depth in range(1, len(components) + 1):
        name = ".".join(components[:depth])
        if found is not None:
            if found.submodule_search_locations is None:
                return None
            locations = list(found.submodule_search_locations)
            parent = types.ModuleType(found.name)
            parent.__path__ = locations
            monkeypatch.setitem(sys.modules, found.name, parent)
        found = PathFinder.find_spec(name, locations)
        if found is None:
            return None
    return found


def described(spec):
    if spec is None:
        return None
    locations = spec.submodule_search_locations
    return (
        spec.name,
        spec.origin,
        type(spec.loader).__name__ if spec.loader is not None else None,
        None if locations is None else list(locations),
        spec.has_location,
        spec.cached,
    )


def assert_answers_match(specs, roots, monkeypatch, with_path_finder=True):
    configure_roots(roots)
    roots = [str(root) for root in roots]
    for spec in specs:
        ours = find_module_path(spec)
        assert described(ours) == described(file_finder_answer(spec, roots)), spec
        if ours is not None and ours.loader is not None:
            assert ours == file_finder_answer(spec, roots), spec
        if with_path_finder:
            with monkeypatch.context() as patch:
                assert described(ours) == described(path_finder_answer(spec, roots, patch)), spec


PRECEDENCE_TREE = {
    # A package wins over a module of the same name.
    "pkgwins/__init__.py": "",
    "pkgwins.py": "",
    # An extension __init__ wins over source, source over bytecode.
    "extinit/__init__" + EXTENSION_SUFFIXES[0]: "",
    "extinit/__init__.py": "",
    "pycinit/__init__" + BYTECODE_SUFFIXES[0]: "",
    "pycinit/__init__.py": "",
    "onlypyc/__init__" + BYTECODE_SUFFIXES[0]: "",
    # Modules: every extension suffix in order, then source, then bytecode.
    "mods/__init__.py": "",
    **{f"mods/ext{n}{suffix}": "" for n in range(len(EXTENSION_SUFFIXES)) for suffix in EXTENSION_SUFFIXES[n:]},
    **{f"mods/ext{n}.py": "" for n in range(len(EXTENSION_SUFFIXES))},
    "mods/srcbc.py": "",
    "mods/srcbc" + BYTECODE_SUFFIXES[0]: "",
    "mods/bc" + BYTECODE_SUFFIXES[0]: "",
    # A folder whose __init__ is a folder is not a package; the module beside it wins.
    "mods/fakeinit/__init__.py/keep.txt": "",
    "mods/fakeinit.py": "",
    "mods/fakeinit2/__init__.py/keep.txt": "",
    "mods/fakeinit2/sub.py": "",
    # A folder named like a module file, and a file without suffix named like a module.
    "mods/dirfile.py/keep.txt": "",
    "mods/noext": "",
    "mods/noext.py": "",
    "mods/bare": "",
    # A namespace folder loses to a module of the same name, and holds its portions.
    "mods/shadowed/inner.py": "",
    "mods/shadowed" + BYTECODE_SUFFIXES[0]: "",
    "mods/ns/inner.py": "",
    "mods/ns/deeper/leaf.py": "",
    "mods/empty/": None,
    # Names that are odd but legal for files.
    "mods/with space.py": "",
    "mods/UPPER.py": "",
    "mods/Ünïcode.py": "",
    "mods/data.txt": "",
    "mods/__init__/x.py": "",
}

PRECEDENCE_SPECS = [
    "pkgwins", "extinit", "pycinit", "onlypyc", "mods",
    *[f"mods.ext{n}" for n in range(len(EXTENSION_SUFFIXES))],
    "mods.srcbc", "mods.bc", "mods.fakeinit", "mods.fakeinit2", "mods.fakeinit2.sub",
    "mods.dirfile", "mods.noext", "mods.bare", "mods.shadowed", "mods.shadowed.inner",
    "mods.ns", "mods.ns.inner", "mods.ns.deeper", "mods.ns.deeper.leaf", "mods.empty",
    "mods.with space", "mods.UPPER", "mods.upper", "mods.Ünïcode", "mods.data",
    "mods.__init__", "mods.__init__.x", "mods.linked", "mods.linked.leaf", "mods.linkmod",
    "mods.dangling", "mods.fifo", "missing", "mods.missing", "pkgwins.x",
]


def make_precedence_tree(root):
    for relative, text in PRECEDENCE_TREE.items():
        path = root / relative
        if text is None:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    # Links to a folder and to a file are followed; a dangling link finds nothing.
    (root / "mods/linked").symlink_to(root / "mods/ns", target_is_directory=True)
    (root / "mods/linkmod.py").symlink_to(root / "mods/srcbc.py")
    (root / "mods/dangling.py").symlink_to(root / "mods/absent.py")
    os.mkfifo(root / "mods/fifo.py")
    return root


def test_precedence_as_the_import_system_applies_it(tmp_path, monkeypatch):
    root = make_precedence_tree(tmp_path / "root")
    assert_answers_match(PRECEDENCE_SPECS, [root], monkeypatch)
    # The rules spelt out, so that a fault shared with the oracles shows too.
    expected = {
        "pkgwins": "pkgwins/__init__.py",
        "extinit": "extinit/__init__" + EXTENSION_SUFFIXES[0],
        "pycinit": "pycinit/__init__.py",
        "onlypyc": "onlypyc/__init__" + BYTECODE_SUFFIXES[0],
        **{f"mods.ext{n}": f"mods/ext{n}{EXTENSION_SUFFIXES[n]}" for n in range(len(EXTENSION_SUFFIXES))},
        "mods.srcbc": "mods/srcbc.py",
        "mods.bc": "mods/bc" + BYTECODE_SUFFIXES[0],
        "mods.fakeinit": "mods/fakeinit.py",
        "mods.noext": "mods/noext.py",
        "mods.shadowed": "mods/shadowed" + BYTECODE_SUFFIXES[0],
        "mods.linkmod": "mods/linkmod.py",
    }
    for spec, origin in expected.items():
        assert find_module_path(spec).origin == str(root / origin), spec
    for spec in ("mods.fakeinit2", "mods.ns", "mods.empty", "mods.linked"):
        assert find_module_path(spec).origin is None, spec
    for spec in ("mods.bare", "mods.dirfile", "mods.dangling", "mods.fifo", "mods.data", "mods.upper"):
        assert find_module_path(spec) is None, spec


def test_several_roots_as_the_import_system_searches_them(tmp_path, monkeypatch):
    first = make_tree(tmp_path / "first", {"ns/a.py": "", "ns/inner/x.py": "", "mixed/m.py": "", "solo.py": ""})
    second = make_tree(tmp_path / "second", {"ns/b.py": "", "ns/inner/y.py": "", "mixed/__init__.py": "", "solo.py": ""})
    specs = ["ns", "ns.a", "ns.b", "ns.inner", "ns.inner.x", "ns.inner.y", "mixed", "mixed.m", "solo", "absent"]
    not_a_folder = tmp_path / "file.zip"
    not_a_folder.write_text("")
    # Trailing separators, a root that is a file and one that does not exist.
    roots = [str(first) + "/", not_a_folder, tmp_path / "absent", second]
    assert_answers_match(specs, roots, monkeypatch)


@pytest.mark.parametrize("relative", ["", ".", "./", "sub", "./sub", "sub/"])
def test_relative_roots_are_taken_from_the_current_folder(tmp_path, monkeypatch, relative):
    make_tree(tmp_path, {"sub/pkg/__init__.py": "", "sub/pkg/mod.py": "", "pkg/__init__.py": "", "top.py": ""})
    monkeypatch.chdir(tmp_path)
    assert_answers_match(["pkg", "pkg.mod", "top", "sub"], [relative], monkeypatch)


@pytest.mark.parametrize("configured", [True, False], ids=["configured", "sys.path"])
@pytest.mark.parametrize("relative", ["", ".", "sub"])
def test_the_current_folder_is_read_at_every_call_for_relative_roots(tmp_path, monkeypatch, configured, relative):
    make_tree(tmp_path, {"one/sub/mod.py": "", "two/sub/mod.py": "", "one/mod.py": "", "two/mod.py": ""})
    if configured:
        configure_roots([relative])
    else:
        configure_roots(None)
        monkeypatch.setattr(sys, "path", [relative])
    below = "sub/" if relative == "sub" else ""
    monkeypatch.chdir(tmp_path / "one")
    assert find_module_path("mod").origin == str(tmp_path / "one" / below / "mod.py")
    monkeypatch.chdir(tmp_path / "two")
    assert find_module_path("mod").origin == str(tmp_path / "two" / below / "mod.py")


def test_changes_to_sys_path_are_seen_at_the_next_call(tmp_path, monkeypatch):
    make_tree(tmp_path, {"one/mod.py": "", "two/mod.py": "", "two/other.py": ""})
    configure_roots(None)
    monkeypatch.setattr(sys, "path", [str(tmp_path / "one")])
    assert find_module_path("mod").origin == str(tmp_path / "one/mod.py")
    assert find_module_path("other") is None
    sys.path.insert(0, str(tmp_path / "two"))
    assert find_module_path("mod").origin == str(tmp_path / "two/mod.py")
    assert find_module_path("other").origin == str(tmp_path / "two/other.py")
    sys.path[:] = [str(tmp_path / "one")]
    assert find_module_path("other") is None


def test_a_real_package_as_the_import_system_finds_it(tmp_path, monkeypatch):
    real = pytest.importorskip("networkx")
    folder = Path(real.__file__).parent
    (tmp_path / "networkx").symlink_to(folder, target_is_directory=True)
    names = set()
    for path in folder.rglob("*"):
        if "__pycache__" in path.parts:
            continue
        relative = path.relative_to(folder.parent).with_suffix("").parts
        if relative[-1] == "__init__":
            relative = relative[:-1]
        name = ".".join(relative)
        names.update({name, name + ".missing", name + ".__init__"})
    assert len(names) > 1000
    # PathFinder too on a sample: it is slow, and the FileFinder oracle sees them all.
    assert_answers_match(sorted(names), [tmp_path], monkeypatch, with_path_finder=False)
    assert_answers_match(sorted(names)[::20], [tmp_path], monkeypatch)


def test_deeply_dotted_names_are_answered(root):
    assert find_module_path("pkg" + ".x" * 5000) is None
    assert find_module_path("a" + ".a" * 5000) is None
