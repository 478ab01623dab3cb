"""Walking the work tree with real paths known: the same answers as os.path.realpath
and pathlib's rglob, on trees with links of every kind."""

import os
import sys
from pathlib import Path

import pytest

from vorn.tree_walk import CACHE_FOLDERS, RealPaths, Walks, sorted_paths_of_texts, walk


@pytest.fixture
def tree(tmp_path):
    root = tmp_path / "root"
    for folder in ("pkg/sub/deep", "pkg/__pycache__", "other", ".hidden"):
        (root / folder).mkdir(parents=True)
    for file in ("pkg/__init__.py", "pkg/a.py", "pkg/sub/b.py", "pkg/sub/deep/c.py", "pkg/__pycache__/a.pyc",
                 "other/d.py", ".hidden/.e.py", "pkg/data.txt"):
        (root / file).write_text("")
    links = {
        "pkg/to_other": "../other",  # a folder elsewhere in the tree
        "pkg/sub/up": "..",  # a loop back to a parent
        "pkg/alias.py": "a.py",
        "pkg/chain.py": "alias.py",  # a link to a link
        "pkg/dangling.py": "missing.py",
        "pkg/folder.py": "sub",  # a folder named like a module
        "pkg/self.py": "self.py",  # a link to itself
        "linked_pkg": "pkg",
        "outside.py": str(tmp_path),
    }
    for name, target in links.items():
        os.symlink(target, root / name)
    return root


def every_path(root):
    paths = [str(root)]
    for folder, folders, files in os.walk(root):
        paths += [os.path.join(folder, name) for name in folders + files]
    # Through links, with "." and "..", and to what does not exist.
    paths += [
        str(root / "linked_pkg/sub/b.py"), str(root / "pkg/to_other/d.py"), str(root / "pkg/sub/up/sub/up/a.py"),
        str(root / "pkg/sub/../a.py"), str(root / "pkg/./a.py"), str(root / "pkg/missing/x.py"),
        str(root / "pkg/dangling.py/x"), str(root / "linked_pkg/folder.py/deep/c.py"), str(root) + "/", "/",
    ]
    return paths


def test_real_paths_are_those_of_os_path_realpath(tree):
    real_paths = RealPaths()
    for path in every_path(tree) * 2:  # the second time from what is kept
        assert real_paths.of(path) == os.path.realpath(path), path


@pytest.mark.parametrize("start", ["pkg", "linked_pkg", "pkg/sub"])
def test_walk_lists_what_rglob_lists(tree, start):
    folder = tree / start
    entries = list(walk(folder))
    assert sorted(entry.path for entry in entries) == sorted(map(str, folder.rglob("*")))
    for entry in entries:
        assert entry.real_path == os.path.realpath(entry.path), entry.path
        assert entry.is_file == Path(entry.path).is_file(), entry.path


def test_walk_leaves_out_the_folders_named_and_what_they_hold(tree):
    paths = {entry.path for entry in walk(tree / "pkg", frozenset({"__pycache__"}))}
    assert str(tree / "pkg/sub/deep/c.py") in paths
    assert not any("__pycache__" in path for path in paths)


def test_walk_without_real_paths(tree):
    entries = list(walk(tree / "pkg", real_paths=False))
    assert entries and all(entry.real_path is None for entry in entries)
    assert {entry.path for entry in entries if entry.is_file} == {
        str(path) for path in (tree / "pkg").rglob("*") if path.is_file()
    }


def test_a_folder_that_cannot_be_listed_is_passed_over(tmp_path):
    assert list(walk(tmp_path / "missing")) == []


def test_paths_are_sorted_as_pathlib_sorts_them():
    texts = ["/a/b", "/a-b", "/a/b/c", "/a.b/c", "/a", "/a b", "/A", "/a/B", "/a/b-c", "/a/b/-", "/a/b.py", "/ab"]
    paths = [Path(text) for text in texts]
    assert sorted_paths_of_texts(texts) == sorted(paths)


def test_real_paths_of_folders_nested_deeper_than_python_recurses(tmp_path):
    deep = str(tmp_path)
    for _ in range(400):
        deep += "/d"
        os.mkdir(deep)
    os.symlink("d", tmp_path / "link")
    path = str(tmp_path / "link") + deep[len(str(tmp_path / "d")) :] + "/m.py"
    depth, frame = 0, sys._getframe()
    while frame is not None:
        depth, frame = depth + 1, frame.f_back
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(depth + 200)  # fewer levels than the folders are deep
    try:
        real = RealPaths().of(path)
    finally:
        sys.setrecursionlimit(limit)
    assert real == os.path.realpath(path)


def entries_of(entries):
    return sorted((entry.path, entry.real_path, entry.is_file) for entry in entries)


@pytest.mark.parametrize("first", [None, "", "pkg", "pkg/sub"])
@pytest.mark.parametrize("then", ["", "pkg", "pkg/sub", "pkg/sub/deep", "pkg/to_other", "linked_pkg", "pkg/sub/up"])
def test_walks_taken_from_an_earlier_walk_are_the_folders_own(tree, first, then):
    # A folder that an earlier walk entered is taken from it; a link to a folder, which
    # no walk enters, is walked on its own: either way, what a walk of it alone gives.
    walks = Walks()
    if first is not None:
        walks.walk(os.path.join(tree, first) if first else str(tree))
    folder = os.path.join(tree, then) if then else str(tree)
    assert entries_of(walks.walk(folder)) == entries_of(walk(folder, CACHE_FOLDERS))
