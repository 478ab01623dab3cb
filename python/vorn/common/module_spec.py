"""Locating modules by name on a set of root folders, without importing them.

`find_module_path(module_spec)` is the function the core calls back into for every
module it has to locate. It walks a dotted name one component at a time, as
`importlib.machinery.PathFinder` does, and in each folder applies the rules of the
import system's `importlib.machinery.FileFinder` with the standard loaders:

- a folder named like the module that holds an ``__init__`` file is a regular package
  and wins over everything else; its ``__init__`` suffixes are tried in the loaders'
  order: extension modules, then source, then bytecode;
- else a file named like the module with one of those suffixes, in the same order;
- else a folder without ``__init__`` is a portion of a namespace package.

Across the search locations the first regular package or module wins; a namespace
package is found only when no location holds either, and is made of every portion.

Unlike PathFinder, nothing is imported or executed: the search locations of parent
packages are computed from the file system (the folder of ``a/__init__.py``, or every
portion of a namespace package across the roots), never from ``sys.modules`` or a
package's ``__path__``; and no global import state is read or changed
(``sys.path_hooks``, ``sys.path_importer_cache``). Paths follow FileFinder's POSIX
rules: a relative root is taken from the current folder at the time of the call.

The roots searched are those given to `configure_roots`; by default ``sys.path`` as it
is at the time of the call (with ``''`` meaning the current folder).

Caching. The core asks about thousands of names in one collection, most of them more
than once, so the file system is read once per configuration: each folder is listed
once (names and the kind of each entry), and each answer is kept for the roots it was
found on. Both stay until `configure_roots` is called (even with the same roots) or
`invalidate_caches`; files added, removed or replaced meanwhile are not seen. The
shake driver configures the roots at the start of every run.
"""

import os
import stat
import sys
from importlib.machinery import (
    BYTECODE_SUFFIXES,
    EXTENSION_SUFFIXES,
    SOURCE_SUFFIXES,
    ExtensionFileLoader,
    ModuleSpec,
    SourceFileLoader,
    SourcelessFileLoader,
)

# The file suffixes of CPython's path-based import with their loaders, in its order of
# preference.
_SUFFIXES = tuple(
    (suffix, loader)
    for loader, suffixes in (
        (ExtensionFileLoader, EXTENSION_SUFFIXES),
        (SourceFileLoader, SOURCE_SUFFIXES),
        (SourcelessFileLoader, BYTECODE_SUFFIXES),
    )
    for suffix in suffixes
)
_INIT_FILES = tuple(("__init__" + suffix, loader) for suffix, loader in _SUFFIXES)

# Characters that would turn a module name component into a path of its own.
_FORBIDDEN_IN_COMPONENT = tuple(sep for sep in (os.sep, os.altsep, "\0") if sep)

_configured_roots = None
_last_found_origin = None


def configure_roots(paths):
    """Search `paths` (folders, in order) from now on; `None` restores ``sys.path``.
    Forgets everything cached, so the next lookups see the trees as they are now."""
    global _configured_roots
    _configured_roots = None if paths is None else [os.fspath(path) for path in paths]
    invalidate_caches()


def configured_roots():
    """The folders given to `configure_roots`, or `None` when ``sys.path`` is searched."""
    return None if _configured_roots is None else list(_configured_roots)


def get_roots():
    """The folders searched for top-level modules, in order."""
    roots = sys.path if _configured_roots is None else _configured_roots
    return [root if root else os.getcwd() for root in roots if isinstance(root, str)]


def invalidate_caches():
    """Forget every folder listing and every answer; call it after changing a tree
    that has been searched."""
    global _answers, _answers_roots, _answers_key
    _listings.clear()
    _answers = {}
    _answers_roots = None
    _answers_key = None


def find_module_path(module_spec):
    """Locate the module named by the dotted `module_spec` on the configured roots.

    Returns ``None`` when there is no such module (or `module_spec` is not a sensible
    module name), else a new `ModuleSpec` whose ``name`` is `module_spec` and whose
    ``origin`` is the path of the module's file: ``.../__init__.py`` for a package,
    the ``.py``, ``.pyc`` or extension file for a module, and ``None`` for a
    namespace package.
    """
    if not isinstance(module_spec, str):
        return None
    answers, roots = _answers_for_current_roots()
    # Most calls ask again for a name already answered.
    found = answers.get(module_spec, _NOT_ASKED)
    if found is _NOT_ASKED:
        found = _find(module_spec, answers, roots)
    if found is None:
        return None
    spec = found.to_spec(module_spec)
    global _last_found_origin
    _last_found_origin = spec.origin
    return spec


def last_found_origin():
    """The file of the module most recently located (`None` before any, or when it
    was a namespace package). When the core stops on a file it has just located,
    this names that file."""
    return _last_found_origin


# ----- Answers -----

# Module spec -> what was found for it (or None), on the roots in _answers_roots, which
# were taken from the list in _answers_key (the list itself, a copy of its contents, and
# the current folder when a root is relative to it).
_answers = {}
_answers_roots = None
_answers_key = None


def _answers_for_current_roots():
    """The answers found so far on the roots as they are now, and those roots as
    absolute folders; changing the roots (or, for relative roots, the current folder)
    starts a new table."""
    global _answers, _answers_roots, _answers_key
    roots = sys.path if _configured_roots is None else _configured_roots
    key = _answers_key
    # Asked for every module the core meets: the usual case, unchanged roots, costs a
    # comparison of two short lists, and asks for the current folder only when a root
    # is relative to it.
    if key is not None and key[0] is roots and key[1] == roots and (key[2] is None or key[2] == os.getcwd()):
        return _answers, _answers_roots
    relative = any(isinstance(root, str) and not root.startswith("/") for root in roots)
    cwd = os.getcwd() if relative else None
    _answers = {}
    _answers_roots = tuple(_absolute_folder(root) for root in get_roots())
    _answers_key = (roots, list(roots), cwd)
    return _answers, _answers_roots


def _find(module_spec, answers, roots):
    """What `module_spec` names, found below what each of its parent packages names
    in turn; every answer, the parents' included, is kept in `answers`."""
    if module_spec in answers:
        return answers[module_spec]
    if not _is_sensible_module_spec(module_spec):
        answers[module_spec] = None
        return None
    # From the nearest parent answered already (usually the module's own package), each
    # level below it in turn; text is cut only as far up as that parent.
    unanswered = [module_spec]
    name = module_spec
    while True:
        dot = name.rfind(".")
        if dot < 0:
            locations = roots
            break
        name = name[:dot]
        parent = answers.get(name, _NOT_ASKED)
        if parent is not _NOT_ASKED:
            # A plain module has no submodules, and what is not there has none either.
            locations = None if parent is None else parent.search_locations
            break
        unanswered.append(name)
    found = None
    for name in reversed(unanswered):
        found = answers[name] = _find_in_locations(name[name.rfind(".") + 1 :], locations) if locations else None
        locations = None if found is None else found.search_locations
    return found


_NOT_ASKED = object()


def _is_sensible_module_spec(module_spec):
    if not module_spec:
        return False
    for forbidden in _FORBIDDEN_IN_COMPONENT:
        if forbidden in module_spec:
            return False
    for component in module_spec.split("."):
        if not component or component.isspace():
            return False
    return True


def _absolute_folder(location):
    """The folder FileFinder searches for `location`: relative ones below the current
    folder, with a leading "./" dropped, but otherwise not normalised."""
    if not location or location == ".":
        return os.getcwd()
    if location.startswith("/"):
        return location
    return _join(os.getcwd(), location.removeprefix("./"))


def _join(folder, name):
    # FileFinder's own join: trailing separators are dropped, nothing is normalised.
    return folder.rstrip("/") + "/" + name if name else folder


class _Found:
    """A module found: its file and loader (none for a namespace package), and the
    folders its submodules are searched in (none for a plain module)."""

    __slots__ = ("loader", "origin", "search_locations")

    def __init__(self, loader, origin, search_locations):
        self.loader = loader
        self.origin = origin
        self.search_locations = search_locations

    def to_spec(self, name):
        """A new spec, as importlib's finders make it (the caller may change it)."""
        locations = None if self.search_locations is None else list(self.search_locations)
        if self.loader is None:
            spec = ModuleSpec(name, None, is_package=True)
            spec.submodule_search_locations = locations
            return spec
        # What importlib.util.spec_from_file_location gives for an absolute location.
        spec = ModuleSpec(name, self.loader(name, self.origin), origin=self.origin)
        spec.has_location = True
        spec.submodule_search_locations = locations
        return spec


def _find_in_locations(tail, locations):
    """What PathFinder would find for a module whose last component is `tail` on
    `locations`: the first module or regular package, else a namespace package made
    of every portion found."""
    portions = []
    for location in locations:
        found = _find_in_folder(tail, location)
        if found is None:
            continue
        if isinstance(found, str):
            portions.append(found)
        else:
            return found
    if not portions:
        return None
    return _Found(None, None, tuple(portions))


def _find_in_folder(tail, folder):
    """FileFinder's answer for a module whose last component is `tail` in `folder`:
    a package or module, the folder of a namespace portion, or None."""
    listing = _listing(folder)
    if listing is None:
        return None  # not a folder (a zip file, a vanished folder) or not readable
    namespace_portion = None
    if tail in listing:
        base = _join(folder, tail)
        if listing.kind(tail) is _DIR:
            base_listing = _listing(base)
            for init_name, loader in _INIT_FILES:
                if _is_file(base_listing, base, init_name):
                    return _Found(loader, _join(base, init_name), (base,))
            namespace_portion = base
    # `_is_file` spelt out over the listing's table: most names asked for are no
    # module at all, so every suffix is tried.
    kinds = listing.kinds
    for suffix, loader in _SUFFIXES:
        file_name = tail + suffix
        kind = kinds.get(file_name)
        if kind is _LINK:
            kind = listing.kind(file_name)
        if kind is _FILE:
            return _Found(loader, _join(folder, file_name), None)
    return namespace_portion


def _is_file(listing, folder, name):
    """Whether `folder`/`name` is a file (following links). Without a listing (a
    folder that can be passed through but not read) the file system is asked
    directly, as FileFinder does."""
    if listing is None:
        return _kind_of_path(_join(folder, name)) is _FILE
    return name in listing and listing.kind(name) is _FILE


# ----- Folder listings -----

_FILE = "file"
_DIR = "folder"
_OTHER = "other"
_MISSING = "missing"  # a dangling link, or an entry gone since the listing
_LINK = "link"  # not looked at yet

# Absolute folder path -> its _Listing, or None when it is no folder or not readable.
_listings = {}


class _Listing:
    """The entries of one folder and what each is, following links. The kind of an
    entry that is a link (or of unknown type) is looked up when first asked for."""

    __slots__ = ("folder", "kinds")

    def __init__(self, folder, kinds):
        self.folder = folder
        self.kinds = kinds

    def __contains__(self, name):
        return name in self.kinds

    def kind(self, name):
        kind = self.kinds[name]
        if kind is _LINK:
            kind = self.kinds[name] = _kind_of_path(_join(self.folder, name))
        return kind


def _listing(folder):
    if folder in _listings:
        return _listings[folder]
    listing = _listings[folder] = _list_folder(folder)
    return listing


def _list_folder(folder):
    """FileFinder's view of a folder: nothing in a path that is no folder or that
    vanished or cannot be read (other failures are raised, as by FileFinder)."""
    try:
        if not stat.S_ISDIR(os.stat(folder).st_mode):
            return None
    except (OSError, ValueError):
        return None
    try:
        with os.scandir(folder) as entries:
            return _Listing(folder, {entry.name: _kind_of_entry(entry) for entry in entries})
    except (FileNotFoundError, PermissionError, NotADirectoryError):
        return None


def _kind_of_entry(entry):
    # Free for the file types the folder reports itself; links are followed later.
    try:
        if entry.is_symlink():
            return _LINK
        if entry.is_file(follow_symlinks=False):
            return _FILE
        if entry.is_dir(follow_symlinks=False):
            return _DIR
    except OSError:
        return _LINK
    return _OTHER


def _kind_of_path(path):
    try:
        mode = os.stat(path).st_mode
    except (OSError, ValueError):
        return _MISSING
    if stat.S_ISREG(mode):
        return _FILE
    if stat.S_ISDIR(mode):
        return _DIR
    return _OTHER
