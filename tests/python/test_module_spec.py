"""Module lookup on configured roots, on small trees made in temporary folders."""

import sys
from importlib.machinery import BYTECODE_SUFFIXES, EXTENSION_SUFFIXES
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


def test_vanished_files_are_not_found(root):
    assert find_module_path("pkg.mod") is not None
    (root / "pkg/mod.py").unlink()
    assert find_module_path("pkg.mod") is None

    assert find_module_path("pkg.sub.leaf") is not None
    for path in (root / "pkg/sub/leaf.py", root / "pkg/sub/__init__.py"):
        path.unlink()
    (root / "pkg/sub").rmdir()
    assert find_module_path("pkg.sub") is None
    assert find_module_path("pkg.sub.leaf") is None


def test_files_added_later_are_found(root):
    assert find_module_path("pkg.new") is None
    (root / "pkg/new.py").write_text("")
    assert find_module_path("pkg.new").origin == str(root / "pkg/new.py")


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
