"""Walking a folder of the work tree with its links' targets known, cheaply.

A run looks at every file of the package more than once (which were collected, which
no import reached, what an unreached package folder still holds), and wants each file's
real path (every link followed). `os.path.realpath` asks the file system about every
component of a path, and pathlib's walks build an object per entry; here a folder is
listed with `os.scandir`, whose entries say what they are, and the real path of an
entry that is no link is its folder's real path and its name.

The walks are those of ``Path(folder).rglob(pattern)``: links to folders are listed but
not entered, and entries that cannot be listed are passed over.
"""

import os
from pathlib import Path

# Bytecode caches hold no modules of their own: walks for modules pass over them.
CACHE_FOLDER = "__pycache__"
CACHE_FOLDERS = frozenset({CACHE_FOLDER})


class RealPaths:
    """`os.path.realpath` for many paths, asking the file system about one component of
    each only: a path's real path is its folder's (kept from its first use) joined with
    its name, followed further only when that is a link. Meant for one step of a run."""

    __slots__ = ("known",)

    def __init__(self):
        self.known = {}

    def of(self, path):
        """The real path of `path`, as `os.path.realpath(path)` gives it."""
        path = os.fspath(path)
        real = self.known.get(path)
        # Resolving a path resolves its folder first, then the last component in the
        # folder's real path: up to the nearest folder known, then down again (in a
        # loop, as a hostile tree may nest folders deeper than Python recurses).
        below = []
        while real is None:
            folder, name = os.path.split(path)
            if not folder or folder == path or name in ("", ".", ".."):
                real = self.known[path] = os.path.realpath(path)
                break
            below.append((path, name))
            path = folder
            real = self.known.get(path)
        for path, name in reversed(below):
            candidate = real + name if real.endswith("/") else real + "/" + name
            real = self.known[path] = os.path.realpath(candidate) if os.path.islink(candidate) else candidate
        return real


def sorted_paths_of_texts(texts):
    """The paths the texts name, as pathlib paths, in the order `sorted` gives pathlib
    paths (by the parts of their text, on POSIX): sorted as texts, split into their
    parts once, so that no path object is made to be turned back into text."""
    return [Path(text) for text in sorted(texts, key=_parts_of)]


def _parts_of(text):
    return text.split("/")


class Walks:
    """The walks of folders that one step of a run makes while the tree does not change,
    each folder walked once: a walk of a folder that a walk made already entered is
    taken from that walk (a link to a folder is not entered, so its folder is walked
    on its own). Walks pass over bytecode caches and give real paths, as `walk`."""

    __slots__ = ("done",)

    def __init__(self):
        self.done = {}  # folder walked -> (its entries, the folders the walk entered)

    def walk(self, folder, real_folder=None):
        """The entries `walk(folder, CACHE_FOLDERS, real_folder)` gives, as a list."""
        folder = os.fspath(folder)
        walked = self.done.get(folder)
        if walked is not None:
            return walked[0]
        for entries, entered in self.done.values():
            if folder in entered:
                prefix = folder if folder.endswith("/") else folder + "/"
                return [entry for entry in entries if entry.path.startswith(prefix)]
        entries = list(walk(folder, CACHE_FOLDERS, real_folder))
        self.done[folder] = (entries, {os.path.dirname(entry.path) for entry in entries})
        return entries


class Entry:
    """An entry found by `walk`: its path (below the folder walked, as text), its real
    path, and whether it is a file (following a link)."""

    __slots__ = ("path", "real_path", "is_file")

    def __init__(self, path, real_path, is_file):
        self.path = path
        self.real_path = real_path
        self.is_file = is_file


def walk(folder, skip_folders=frozenset(), real_folder=None, real_paths=True):
    """Every entry below `folder` (files, folders, links, at every depth, the entries of
    each folder before those of its subfolders), except those named in `skip_folders`
    and what lies below them. `real_folder` is `folder`'s real path, when known; without
    `real_paths` the entries' real paths are not looked up (they are None)."""
    folder = os.fspath(folder)
    if real_folder is None and real_paths:
        real_folder = os.path.realpath(folder)
    pending = [(folder, real_folder)]
    while pending:
        path, real = pending.pop()
        try:
            with os.scandir(path) as listing:
                entries = list(listing)
        except OSError:
            continue
        prefix = path if path.endswith("/") else path + "/"
        real_prefix = None if real is None else real if real.endswith("/") else real + "/"
        subfolders = []
        for entry in entries:
            name = entry.name
            if name in skip_folders:
                continue
            entry_path = prefix + name
            try:
                is_link = entry.is_symlink()
            except OSError:
                is_link = True
            if is_link:
                yield Entry(entry_path, os.path.realpath(entry_path) if real_paths else None, _is_file(entry))
                continue
            entry_real = None if real_prefix is None else real_prefix + name
            if _is_folder(entry):
                subfolders.append((entry_path, entry_real))
                yield Entry(entry_path, entry_real, False)
            else:
                yield Entry(entry_path, entry_real, _is_file(entry))
        pending.extend(reversed(subfolders))


def _is_file(entry):
    try:
        return entry.is_file()
    except OSError:
        return False


def _is_folder(entry):
    try:
        return entry.is_dir(follow_symlinks=False)
    except OSError:
        return False
