"""The modules that no import reaches, when they stay in the output.

Such a module is left as it is, and it may still be loaded, by a name computed in a way
the collector cannot follow, by a listing of its folder or through an entry point. So it
is collected like a module the run does not rewrite: counted whole, everything it reads
and imports counting, so that what it imports from the shaken package stays. These are
the package's own modules that stay (without --drop-unreached), and the modules of the
input outside the package, which always stay, whose text names the package.
"""

import os
import re
from pathlib import Path

from vorn import tree_walk
from vorn.tree_walk import CACHE_FOLDERS
from vorn.common import module_spec
from vorn.errors import CollectionStopped, ShakeError, SourceSyntaxError
from vorn.module_paths import importable_module_name


def module_names_below(root, paths):
    """(module name relative to `root`, path) of each of `paths` that lies below `root`
    ("" for its own "__init__.py"); files that no import can name (a part holding a
    ".", bytes that are not UTF-8) are left out."""
    prefix = os.fspath(root).rstrip(os.sep) + os.sep
    named = []
    for path in paths:
        text = os.fspath(path)
        if not text.startswith(prefix):
            continue
        name = importable_module_name(text[len(prefix) :].split(os.sep))
        if name is not None:
            named.append((name, path))
    return named


def importers_outside_the_package(work_root, packages, collected_paths, walks=None):
    """The ".py" files of `work_root` outside the folders of `packages` that no import
    reached and whose text names one of the packages' top-level names, as
    `module_names_below` gives them (walked with `walks`, a `tree_walk.Walks`, if given)."""
    folders = [folder for package in packages for folder in package_folders(package)]
    prefixes = tuple(folder.rstrip(os.sep) + os.sep for folder in folders)
    collected = {os.fspath(path) for path in collected_paths}
    top_names = sorted({package.split(".")[0] for package in packages})
    if not top_names:
        return []
    naming = re.compile(rb"\b(?:" + b"|".join(re.escape(name.encode()) for name in top_names) + rb")\b")
    # A plain search for each name first: most files name none, and it costs far less.
    encoded = [name.encode() for name in top_names]
    importers = []
    entries = tree_walk.walk(work_root, CACHE_FOLDERS, real_paths=False) if walks is None else walks.walk(work_root)
    for entry in entries:
        path = entry.path
        if not entry.is_file or not path.endswith(".py") or path in collected or path.startswith(prefixes):
            continue
        try:
            with open(path, "rb") as source:
                text = source.read()
            if not any(name in text for name in encoded) or naming.search(text) is None:
                continue
        except OSError:
            continue
        importers.append(path)
    return [(name, path) for name, path in module_names_below(work_root, sorted(importers)) if name]


def package_folders(package):
    found = module_spec.find_module_path(package)
    return [os.fspath(folder) for folder in (found.submodule_search_locations or [])] if found else []


def module_names_of_files(packages, paths):
    """(module name, path) of each of `paths` (files of the folders of `packages`), by
    where it lies below one of those folders, as `module_names_below` names them."""
    return [
        (f"{package}.{name}" if name else package, path)
        for package in packages
        for folder in package_folders(package)
        for name, path in module_names_below(folder, paths)
    ]


def collect_unreached(collector, modules, collect):
    """Collect each of `modules` ((module name, path) of files no import reached) with
    `collect(collector, name)`; returns the keys of the files collected that lie among
    them: those to count whole.

    A module that does not parse stays out of the collection (and as it is in the
    output): it cannot be imported here. One whose walk stops otherwise (a relative
    import above the top-level package) is counted as far as it goes; but a module that
    could not be located, or is too large to read, stops the run as it would anywhere."""
    wanted = {os.fspath(path) for _, path in modules}
    for name, _ in modules:
        try:
            collect(collector, name)
        except SourceSyntaxError as error:
            forget_file(collector, Path(error.path))
        except CollectionStopped:
            raise
        except ShakeError:
            pass
    return {(name, path) for name, path in collector.collected_modules if os.fspath(path) in wanted}


def forget_file(collector, path):
    files = collector.collected_files
    for key in [key for key in files if key[1] == path]:
        del files[key]
    collector.collected_files = files


class ModulesThatStay:
    """What `reach_modules_that_stay` found: the collected modules, (name, path) to
    whether each is Python source; the package's files not reached, for the report and
    --drop-unreached; those of them counted whole without a walk of the collector; and
    every module to count whole for it."""

    __slots__ = ("collected", "not_reached", "unreached_whole", "whole")

    def __init__(self, collected, not_reached, unreached_whole, whole):
        self.collected = collected
        self.not_reached = not_reached
        self.unreached_whole = unreached_whole
        self.whole = whole


def reach_modules_that_stay(
    collector, collected, packages, work_root, drop_unreached, collect, find_not_reached, walks=None
):
    """After the collection from the entries (`collected`, the collector's
    `collected_modules`): the modules of the input that no import reached and that stay
    in the output, to count whole. `packages` are the names of the packages shaken;
    `collect(collector, name)` collects a module; `find_not_reached(packages, paths,
    work_root)` lists the packages' ".py" files that are not among `paths`; `walks` (a
    `tree_walk.Walks`) walks the tree."""
    whole = set()
    # Modules outside the package always stay: those that may import it count whole,
    # and what they import is reached.
    importers = importers_outside_the_package(work_root, packages, [path for _, path in collected], walks)
    if importers:
        whole |= collect_unreached(collector, importers, collect)
        collected = collector.collected_modules
    not_reached = find_not_reached(packages, {path for _, path in collected}, work_root)
    # An extension module whose binary hides what it imports may import any module of
    # the package: then every one is reached, counted whole and left as it is.
    opaque = any(is_in_packages(name, packages) for name, _ in collector.opaque_extension_files)
    # The package's own modules that stay: the collector need not walk them, as what
    # they import of the package is among them or reached. (One that does not parse is
    # left out of counting.)
    unreached_whole = set()
    if not_reached and (opaque or not drop_unreached):
        unreached_whole = {(name, Path(path)) for name, path in module_names_of_files(packages, not_reached)}
        collected = {**collected, **dict.fromkeys(unreached_whole, True)}
        whole |= unreached_whole
    if opaque:
        not_reached = []
        whole |= {module for module in collected if is_in_packages(module[0], packages)}
    return ModulesThatStay(collected, not_reached, unreached_whole, whole)


def is_in_packages(name, packages):
    return any(name == package or name.startswith(package + ".") for package in packages)

