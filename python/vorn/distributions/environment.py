"""The distributions installed in a folder: their `*.dist-info`, files and import names.

`find_distributions(root)` reads every ``*.dist-info`` folder directly in `root`; nothing
is imported. A distribution's files are the rows of its ``RECORD`` that lie inside
`root`, plus the files below a package folder of its own that no ``RECORD`` lists
(added by hand; a folder is its own when no other distribution has an import name in it).
Rows that point outside `root` (the console scripts of a virtual environment,
``../../../bin/NAME``) are kept as they are; a script that the row names and that
``pip install --target`` put into `root`/bin is the distribution's too.

Import names come from the ``RECORD``: a top-level module, a regular package (its
``__init__`` is listed), or, for a namespace package, the modules and regular packages
below it (``google.protobuf``); without a ``RECORD``, from ``top_level.txt``.
"""

import os

from vorn import tree_walk
from vorn.tree_walk import CACHE_FOLDER, CACHE_FOLDERS
from vorn.distributions import names
from vorn.distributions.files import size_or_none
from vorn.distributions.record import entry_matches, hash_and_size, is_unhashed, read_record

# Suffixes of files that are modules (for any interpreter version: a wheel may carry
# "x.cpython-312-x86_64-linux-gnu.so").
MODULE_SUFFIXES = (".py", ".pyc", ".pyw", ".so", ".pyd")
SCRIPTS_FOLDER = "bin"


class Distribution:
    """One installed distribution. Paths are absolute texts below the environment's root."""

    def __init__(self, root, dist_info_name):
        self.root: str = root
        self.dist_info: str = os.path.join(root, dist_info_name)
        folder_name, folder_version = names.name_and_version_of_folder(dist_info_name)
        name, version = names.metadata_fields(read_text(os.path.join(self.dist_info, "METADATA")) or "")
        self.name: str = name or folder_name
        self.normalized: str = names.normalized_name(self.name)
        self.version: str = version or folder_version
        record_path = os.path.join(self.dist_info, "RECORD")
        self.record_path: str | None = record_path if os.path.isfile(record_path) else None
        self.record = read_record(record_path) if self.record_path else None
        # RECORD path as written -> the file it names inside the root.
        self.listed: dict[str, str] = {}
        self.scripts: list[str] = []
        if self.record is not None:
            prefix = root.rstrip(os.sep) + os.sep
            for entry in self.record.entries:
                inside = inside_root(root, entry.path)
                if inside is not None:
                    self.listed[entry.path] = inside
                else:
                    script = script_in_root(root, entry.path)
                    if script is not None:
                        self.scripts.append(script)
            # Each inside path is normalised below the root: its text after the root's is
            # its relative path.
            self.import_names = import_names_of(
                path[len(prefix) :].replace(os.sep, "/") for path in self.listed.values()
            )
        else:
            self.import_names = top_level_names(self.dist_info)
        self.unlisted: list[str] = []  # files of its own folders that RECORD does not list
        # Of the files it lists, before the run: those that matched, with their hash and size.
        self.verified: dict[str, tuple[str, str]] = {}
        self.mismatched = 0  # listed files whose hash or size differed before the run
        self.missing = 0  # listed files missing before the run
        self.bytes_before = 0
        self.files_before = 0
        self.caches_root: str | None = None  # see metadata_update.read_environment

    def moved_to(self, root):
        """The distribution as it lies in a copy of its root at `root` (a copy holds the
        same metadata: it is not read again)."""
        old_prefix, new_root = self.root.rstrip(os.sep) + os.sep, os.fspath(root)
        new_prefix = new_root.rstrip(os.sep) + os.sep

        def moved(path):
            return None if path is None else new_prefix + path[len(old_prefix) :] if path.startswith(old_prefix) else path

        copy = object.__new__(Distribution)
        copy.__dict__.update(self.__dict__)
        copy.root, copy.dist_info, copy.record_path = new_root, moved(self.dist_info), moved(self.record_path)
        copy.listed = {record_path: moved(path) for record_path, path in self.listed.items()}
        copy.scripts = [moved(path) for path in self.scripts]
        copy.unlisted = [moved(path) for path in self.unlisted]
        copy.verified = {moved(path): known for path, known in self.verified.items()}
        return copy

    def files(self):
        """Every file of the distribution that exists: listed, unlisted and scripts."""
        return [path for path in (*self.listed.values(), *self.unlisted, *self.scripts) if os.path.isfile(path)]

    def package_folders(self):
        """The folders of its import names that are regular packages."""
        folders = []
        for name in self.import_names:
            folder = os.path.join(self.root, *name.split("."))
            if any(os.path.join(folder, "__init__" + suffix) in self.listed.values() for suffix in MODULE_SUFFIXES):
                folders.append(folder)
        return folders


def find_distributions(root, with_unlisted=True):
    """The distributions whose `*.dist-info` folder lies directly in `root`, sorted by
    that folder's name; `with_unlisted`, their unlisted files are found too (see the
    module's text)."""
    root = os.fspath(root)
    try:
        entries = sorted(os.listdir(root))
    except OSError:
        return []
    distributions = [
        Distribution(root, name)
        for name in entries
        if names.is_dist_info_folder_name(name) and os.path.isdir(os.path.join(root, name))
    ]
    if with_unlisted:
        claim_unlisted_files(distributions)
    return distributions


def claim_unlisted_files(distributions):
    """Give each distribution the files below a package folder of its own that no RECORD
    lists (see the module's text)."""
    folders = {}
    for distribution in distributions:
        for folder in distribution.package_folders():
            folders.setdefault(folder, []).append(distribution)
    listed = {path for distribution in distributions for path in distribution.listed.values()}
    for folder, owners in folders.items():
        nested = any(other != folder and other.startswith(folder + os.sep) for other in folders)
        if len(owners) != 1 or nested:
            continue
        for entry in tree_walk.walk(folder, CACHE_FOLDERS, real_paths=False):
            if entry.is_file and entry.path not in listed:
                owners[0].unlisted.append(entry.path)
        owners[0].unlisted.sort()


def files_to_verify(distribution):
    """(RECORD row, file) of each row that `verify_before_run` compares with its file."""
    for entry in distribution.record.entries if distribution.record is not None else ():
        path = distribution.listed.get(entry.path)
        if path is not None and not is_unhashed(entry.path) and CACHE_FOLDER not in entry.path.split("/"):
            yield entry, path


def verify_before_run(distribution, known=None):
    """Compare the files with the distribution's RECORD before the run; counts what
    differs, and keeps the hash and size of each file that matched (a file the run
    leaves alone need not be read again). Rows in bytecode caches are passed over: the
    copy a run works on leaves the caches out. `known` maps files to their hash and
    size texts taken already (as the copy was made)."""
    for entry, path in files_to_verify(distribution):
        found = None if known is None else known.get(path)
        try:
            hash_text, size_text = found if found is not None else hash_and_size(path)
        except (FileNotFoundError, NotADirectoryError, IsADirectoryError):
            distribution.missing += 1
            continue
        distribution.files_before += 1
        distribution.bytes_before += int(size_text)
        if entry_matches(entry, hash_text, size_text):
            distribution.verified[path] = (hash_text, size_text)
        else:
            distribution.mismatched += 1
    for path in [*distribution.unlisted, *distribution.scripts]:
        size = size_or_none(path)
        if size is not None:
            distribution.files_before += 1
            distribution.bytes_before += size


def inside_root(root, record_path):
    """The absolute path of a RECORD row's file when it lies inside `root`, else None."""
    if record_path.startswith("/") or "\0" in record_path:
        return None
    path = os.path.normpath(os.path.join(root, *record_path.split("/")))
    return path if path.startswith(root.rstrip(os.sep) + os.sep) else None


def script_in_root(root, record_path):
    """For a row outside `root` (``../../bin/NAME``, as ``pip install --target`` writes
    it), the script ``root/bin/NAME`` when that file exists, else None."""
    parts = [part for part in record_path.split("/") if part not in ("", ".")]
    while parts and parts[0] == "..":
        parts.pop(0)
    if len(parts) != 2 or parts[0] != SCRIPTS_FOLDER or ".." in parts:
        return None
    path = os.path.join(root, *parts)
    return path if os.path.isfile(path) else None


def import_names_of(relative_paths):
    """The import names of the files at `relative_paths` ("/"-separated, relative to the
    root): see the module's text."""
    paths = [path.split("/") for path in relative_paths]
    package_folders = {tuple(parts[:-1]) for parts in paths if parts[-1].startswith("__init__.")}
    found = set()
    for parts in paths:
        stem, dot, suffix = parts[-1].partition(".")
        if not dot or "." + suffix.rpartition(".")[2] not in MODULE_SUFFIXES or CACHE_FOLDER in parts:
            continue
        if not all(part.isidentifier() for part in parts[:-1]) or not stem.isidentifier():
            continue
        for depth in range(1, len(parts)):
            if tuple(parts[:depth]) in package_folders:
                found.add(".".join(parts[:depth]))
                break
        else:
            found.add(".".join([*parts[:-1], stem]))
    # A module inside a regular package found through another path stays under it.
    return sorted(name for name in found if not any(name.startswith(other + ".") for other in found))


def top_level_names(dist_info):
    text = read_text(os.path.join(dist_info, "top_level.txt")) or ""
    return sorted({line.strip() for line in text.splitlines() if line.strip().isidentifier()})


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except OSError:
        return None
