"""Locating modules by name on a set of root folders, without importing them.

`find_module_path(module_spec)` is the function the core calls back into for every
module it has to locate. It answers with the import system's own file finders
(`importlib.machinery.FileFinder` with the standard loaders: extension modules, then
source, then bytecode, the order CPython itself uses), walking a dotted name one
component at a time the way `importlib.machinery.PathFinder` does, but on its own:

- Nothing is imported or executed. The search locations of parent packages are
  computed from the file system (the folder of ``a/__init__.py``, or every portion of
  a namespace package across the roots), never from ``sys.modules`` or a package's
  ``__path__``. PathFinder itself cannot do that: for a namespace package below
  another package it consults ``sys.modules`` for the parent.
- No global import state is read or changed (``sys.path_hooks``,
  ``sys.path_importer_cache``), and nothing is cached between calls: every call lists
  the folders it searches afresh, so trees that are copied, rewritten or deleted
  between calls are always seen as they are now.

The roots searched are those given to `configure_roots`; by default ``sys.path`` as it
is at the time of the call (with ``''`` meaning the current folder).
"""

import os
import sys
from importlib.machinery import (
    BYTECODE_SUFFIXES,
    EXTENSION_SUFFIXES,
    SOURCE_SUFFIXES,
    ExtensionFileLoader,
    FileFinder,
    ModuleSpec,
    SourceFileLoader,
    SourcelessFileLoader,
)

# The loaders of CPython's path-based import, in its order of preference.
_LOADER_DETAILS = (
    (ExtensionFileLoader, EXTENSION_SUFFIXES),
    (SourceFileLoader, SOURCE_SUFFIXES),
    (SourcelessFileLoader, BYTECODE_SUFFIXES),
)

# Characters that would turn a module name component into a path of its own.
_FORBIDDEN_IN_COMPONENT = tuple(sep for sep in (os.sep, os.altsep, "\0") if sep)

_configured_roots = None
_last_found_origin = None


def configure_roots(paths):
    """Search `paths` (folders, in order) from now on; `None` restores ``sys.path``."""
    global _configured_roots
    _configured_roots = None if paths is None else [os.fspath(path) for path in paths]


def configured_roots():
    """The folders given to `configure_roots`, or `None` when ``sys.path`` is searched."""
    return None if _configured_roots is None else list(_configured_roots)


def get_roots():
    """The folders searched for top-level modules, in order."""
    roots = sys.path if _configured_roots is None else _configured_roots
    return [root if root else os.getcwd() for root in roots if isinstance(root, str)]


def find_module_path(module_spec):
    """Locate the module named by the dotted `module_spec` on the configured roots.

    Returns ``None`` when there is no such module (or `module_spec` is not a sensible
    module name), else a `ModuleSpec` whose ``name`` is `module_spec` and whose
    ``origin`` is the path of the module's file: ``.../__init__.py`` for a package,
    the ``.py``, ``.pyc`` or extension file for a module, and ``None`` for a
    namespace package.
    """
    components = _split_module_spec(module_spec)
    if components is None:
        return None
    search_locations = get_roots()
    spec = None
    for depth in range(1, len(components) + 1):
        if spec is not None:
            search_locations = spec.submodule_search_locations
            if not search_locations:
                return None  # a plain module has no submodules
        spec = _find_in_locations(".".join(components[:depth]), search_locations)
        if spec is None:
            return None
    global _last_found_origin
    _last_found_origin = spec.origin
    return spec


def last_found_origin():
    """The file of the module most recently located (`None` before any, or when it
    was a namespace package). When the core stops on a file it has just located,
    this names that file."""
    return _last_found_origin


def _split_module_spec(module_spec):
    if not isinstance(module_spec, str) or not module_spec:
        return None
    components = module_spec.split(".")
    for component in components:
        if not component or component.isspace():
            return None
        if any(forbidden in component for forbidden in _FORBIDDEN_IN_COMPONENT):
            return None
    return components


def _find_in_locations(name, locations):
    """What PathFinder would find for `name` on `locations`: the first module or
    regular package, else a namespace package made of every portion found."""
    portions = []
    for location in locations:
        if not os.path.isdir(location):
            continue  # zip files and vanished folders hold nothing we can rewrite
        spec = FileFinder(location, *_LOADER_DETAILS).find_spec(name)
        if spec is None:
            continue
        if spec.loader is not None:
            if spec.origin and os.path.isfile(spec.origin):
                return spec
            continue  # removed since the folder was listed
        portions.extend(spec.submodule_search_locations or ())
    if not portions:
        return None
    namespace = ModuleSpec(name, None, is_package=True)
    namespace.submodule_search_locations = portions
    return namespace
