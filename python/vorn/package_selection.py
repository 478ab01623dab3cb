"""Which packages a run shakes, and which of the collected modules that makes.

The packages are named with ``--package`` (repeatable), by import name (``markdown_it``,
``pkg.sub``) or by the name of a distribution installed in INPUT (``markdown-it-py``,
compared as the packaging rules compare names), which stands for its import names.
``--all-packages`` shakes every package and top-level module inside INPUT that the
program reaches. Without either, the package is the top-level package of the first entry
module that lies in a regular package (one with an ``__init__``); when none does (a
script ``app.py``, a folder of tests without ``__init__.py``), every package reached is
shaken, and the report says so. Entry points given with ``--entry-point`` stand in for the
entry modules when there are none. ``--keep`` takes distribution names too: a
distribution kept is never dropped as unreached, and its entry points are entries.

One collection and one counting serve every package shaken: a name that one package
uses from another keeps its definition there, as within one package.
"""

import os
from pathlib import Path

from vorn import tree_walk
from vorn.tree_walk import CACHE_FOLDER, CACHE_FOLDERS
from vorn.common import module_spec
from vorn.archives.output_archive import parse_main
from vorn.distributions.entry_points import EntryPoint, find_entry_points, read_entry_points
from vorn.distributions.environment import find_distributions
from vorn.distributions.names import normalized_name
from vorn.errors import EXIT_BAD_INPUT, ShakeError
from vorn.tree_walk import RealPaths
from vorn.work_tree import is_real_path_inside

# How the packages were chosen.
GIVEN = "given"  # --package
FIRST_ENTRY = "first_entry"  # the top-level package of the first entry module in one
ALL = "all"  # --all-packages
ALL_BY_DEFAULT = "all_by_default"  # no entry module lies in a regular package


class PackageSelection:
    """The packages to shake: import names, or every package reached (`every`)."""

    __slots__ = ("names", "how", "distributions", "keep", "kept_distributions", "entry_points", "kept_modules")

    def __init__(self, names, how=GIVEN, distributions=(), keep=None, kept_distributions=()):
        self.names: list[str] = list(names)
        self.how: str = how
        # Normalised names of the distributions that --package named.
        self.distributions: frozenset[str] = frozenset(distributions)
        # The --keep names with distribution names replaced (None: not looked at), and
        # the normalised names of the distributions they named.
        self.keep: list[str] | None = keep
        self.kept_distributions: frozenset[str] = frozenset(kept_distributions)
        self.entry_points: list = []  # the `EntryPoint`s given as entries of the program
        self.kept_modules: list[str] = []  # the import names of the distributions kept

    def entry_point_modules(self):
        """The modules of the entry points given and of the distributions kept, collected
        from as the entry modules are (their names and attributes are kept, `keep`, and
        they are shaken)."""
        return list(dict.fromkeys([*(entry.module for entry in self.entry_points), *self.kept_modules]))

    @property
    def every(self):
        return self.how in (ALL, ALL_BY_DEFAULT)

    def includes(self, module_name):
        return self.every or any(is_in_package(module_name, package) for package in self.names)

    def reached_packages(self, source_modules, work_root):
        """The packages shaken, by name: the names given, or, for every package, the
        top-level names of the collected modules inside `work_root`."""
        if not self.every:
            return list(self.names)
        real_paths = RealPaths()
        return sorted(
            {name.split(".")[0] for name, path in source_modules if is_real_path_inside(real_paths.of(path), work_root)}
        )

    def trace_prefixes(self, root):
        """The packages whose imports a trace records, and into which the collector follows
        computed imports and strings naming modules: the names given, or every top-level
        module and package in `root`."""
        if not self.every:
            return list(self.names)
        try:
            entries = os.listdir(root)
        except OSError:
            return []
        return sorted({name.partition(".")[0] for name in entries if name.partition(".")[0].isidentifier()})

    def may_drop(self, distribution):
        """Whether an unreached `distribution` lies within what the run shakes."""
        if distribution.normalized in self.kept_distributions:
            return False
        return (
            self.every
            or distribution.normalized in self.distributions
            or bool(set(distribution.import_names) & set(self.names))
        )


def as_selection(package):
    """`package` as a `PackageSelection`: a package name stands for itself."""
    return package if isinstance(package, PackageSelection) else PackageSelection([package])


def select_packages(
    root, entry_modules, package_names, all_packages, keep=(), entry_points=(), main=None, distributions=None
):
    """The `PackageSelection` for a run over `root`, whose modules `module_spec` is set
    to find, with the `keep` names translated (`names_to_keep`) and the `entry_points`
    found (console scripts or group:name, `find_entry_points`), whose modules and
    attributes are kept. Raises `ShakeError` for a package name that names neither a
    module nor a distribution installed in `root`, or an entry point that none declares
    or whose module is not there. `main` (MODULE:FUNCTION, what a zipapp runs) is
    an entry point too. `distributions` are those of `root` (read when not given)."""
    if distributions is None:
        distributions = find_distributions(root, with_unlisted=False)
    keep_names, kept_distributions = names_to_keep(keep, distributions)
    found = find_entry_points(entry_points, distributions)
    if main is not None:
        found.append(EntryPoint("__main__", "main", *parse_main(main), -1))
    for entry in found:
        if module_spec.find_module_path(entry.module) is None:
            raise ShakeError(f"the module {entry.module!r} of entry point {entry.label!r} is not in {root}", EXIT_BAD_INPUT)
    # A distribution kept keeps its entry points (those whose module is there), as entries.
    found += [
        entry
        for distribution in distributions
        if distribution.normalized in kept_distributions
        for entry in read_entry_points(distribution)[1]
        if module_spec.find_module_path(entry.module) is not None
    ]
    # The default follows the entry modules, else the modules of the entry points.
    modules = list(entry_modules) or [entry.module for entry in found]
    selection = choose_packages(root, modules, package_names, all_packages, distributions)
    selection.entry_points = found
    selection.kept_distributions = kept_distributions
    selection.kept_modules = [
        name for distribution in distributions if distribution.normalized in kept_distributions for name in distribution.import_names
    ]
    selection.keep = list(dict.fromkeys([*keep_names, *(name for entry in found for name in entry.names_to_keep())]))
    return selection


def choose_packages(root, entry_modules, package_names, all_packages, distributions):
    if package_names and all_packages:
        raise ShakeError("--package and --all-packages exclude each other", EXIT_BAD_INPUT)
    if all_packages:
        return PackageSelection([], ALL)
    if package_names:
        names, named = [], []
        for given in package_names:
            resolved, distribution = resolve_name(given, distributions)
            if not resolved:
                raise ShakeError(f"package {given!r} not found in {root}: no module and no installed distribution has that name", EXIT_BAD_INPUT)
            names.extend(resolved)
            if distribution is not None:
                named.append(distribution.normalized)
        return PackageSelection(list(dict.fromkeys(names)), GIVEN, named)
    for entry in entry_modules:
        if lies_in_regular_package(entry):
            return PackageSelection([entry.split(".")[0]], FIRST_ENTRY)
    return PackageSelection([], ALL_BY_DEFAULT)


def resolve_name(name, distributions):
    """The import names that `name` stands for, and the distribution it names (None when
    it is a module's name): itself when a module has that name, else the import names of
    the distribution of that name; ([], None) when it names neither."""
    if module_spec.find_module_path(name) is not None:
        return [name], None
    distribution = distribution_named(name, distributions)
    if distribution is None:
        return [], None
    return list(distribution.import_names), distribution


def distribution_named(name, distributions):
    normalized = normalized_name(name)
    return next((distribution for distribution in distributions if distribution.normalized == normalized), None)


def names_to_keep(keep, distributions):
    """The `--keep` names with each distribution's name (one that no module of the tree
    has) replaced by its import names, and the normalised names of those distributions:
    a distribution named there is never dropped as unreached."""
    names, kept = [], set()
    for name in keep:
        distribution = None
        if module_spec.find_module_path(name.split(".")[0]) is None:
            distribution = distribution_named(name, distributions)
        if distribution is None:
            names.append(name)
        else:
            names.extend(distribution.import_names)
            kept.add(distribution.normalized)
    return list(dict.fromkeys(names)), frozenset(kept)


def lies_in_regular_package(entry):
    """Whether the entry module's top-level package is a regular package: a folder with
    an ``__init__`` (not a single-file module, nor a namespace package)."""
    found = module_spec.find_module_path(entry.split(".")[0])
    return found is not None and found.origin is not None and os.path.basename(found.origin).startswith("__init__.")


def is_in_package(name, package):
    return name == package or name.startswith(package + ".")


def select_modules_to_shake(source_modules, package, work_root, entry_modules, kept_whole=frozenset()):
    """The modules of the packages `package` selects (a `PackageSelection` or one name)
    inside `work_root` to rewrite, each file once; the files of those packages that were
    collected under several names; the files of the entry modules; and the files of the
    modules to keep whole. The latter three are left alone: an entry module is the
    program itself, whose definitions whoever runs it may call by name (a console
    script's `main`, a test runner's `test_*`), and a module kept whole may have its
    names read by computed strings."""
    includes = as_selection(package).includes
    names_by_file = {}
    real_paths = RealPaths()
    for name, path in source_modules:
        names_by_file.setdefault(real_paths.of(path), []).append((name, path))
    to_shake, several, entries_left, whole = [], [], [], []
    for real_path, names in names_by_file.items():
        name, path = names[0]
        if not any(includes(name) for name, _ in names) or not is_real_path_inside(real_path, work_root):
            continue
        if any(name in entry_modules for name, _ in names):
            entries_left.append(path)
        elif len(names) > 1:
            several.append(path)
        elif (name, path) in kept_whole:
            whole.append(path)
        else:
            to_shake.append((name, path))
    return (
        sorted(to_shake, key=lambda module: removal_order(module[1])),
        sorted(several),
        sorted(entries_left),
        sorted(whole),
    )


def removal_order(path):
    """Sort key putting every package's "__init__.py" after everything else in its folder,
    subfolders included: an emptied "__init__.py" is deleted only when it is the last
    entry of its folder, so its submodules get their chance to go first."""
    # The components of the path's text: the paths here are absolute and normalised,
    # which orders them as their parts would, for less than making the parts.
    parts = str(path).split(os.sep)
    return (*parts[:-1], "\U0010ffff" if parts[-1] == "__init__.py" else parts[-1])


def find_files_not_reached(packages, collected_paths, work_root, walks=None):
    """The ".py" files inside `work_root` below the packages named (one name or a list)
    that are not among `collected_paths`, sorted. `walks` (a `tree_walk.Walks`) holds
    the walks made already while the tree is as it is now."""
    real_paths = RealPaths()
    collected = {real_paths.of(path) for path in collected_paths}
    not_reached = set()
    for package in [packages] if isinstance(packages, str) else packages:
        found = module_spec.find_module_path(package)
        if found is None or not found.submodule_search_locations:
            continue
        for folder in found.submodule_search_locations:
            if CACHE_FOLDER in Path(folder).parts:
                continue
            entries = (
                tree_walk.walk(folder, CACHE_FOLDERS, real_paths.of(folder))
                if walks is None
                else walks.walk(folder, real_paths.of(folder))
            )
            for entry in entries:
                if (
                    entry.path.endswith(".py")
                    and entry.real_path not in collected
                    and is_real_path_inside(entry.real_path, work_root)
                    and entry.is_file
                ):
                    not_reached.add(entry.path)
    return tree_walk.sorted_paths_of_texts(not_reached)
