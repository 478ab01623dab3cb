"""One tree-shaking run: collect the reached files, count references, remove the rest.

`shake(options)` works on the tree that `vorn.work_tree` prepares, always a copy of the
input (beside the output folder, or inside the input when it is rewritten in place),
and points module lookup at that tree only, so everything the core reads, rewrites or
deletes lies inside it. Only when the whole run succeeded does the shaken copy go into
place (renamed to the output folder, or put over the input's files one by one); on a
failure or a SIGINT or SIGTERM it is removed and nothing the user sees has changed.
Then, in the copy:

1. Collecting. A `FileCollector` walks the imports from every entry module and from
   the packages above every module it reaches: importing pkg.sub.mod runs
   pkg/__init__.py and pkg/sub/__init__.py, so their code is in use as well.
2. Counting. A `ReferencesCounter` visits every collected Python source module, in
   passes. A module that the run will not rewrite (an entry module, one outside the
   package, or a file collected under several names) stays as it is, so all of it counts: everything it
   reads and every name it imports. The counts start with a count of 1 for every entry module and for every
   name to keep. The count of an entry module's own name makes that module
   "referenced", so its module-level calls, loops and tests count what they use; main
   guards and ``__main__.py`` files count whatever they hold anyway. Names to keep are
   fully qualified (``pkg.mod.func``, ``pkg.mod.Class``); a kept definition's body
   counts what it uses.

   A definition that receives its first reference late in a pass has its body counted
   only in the next pass, and that body may reference names that are already known
   at 0 (so the pass adds no new names and yet changes what is kept). Passes therefore
   go on until one leaves the set of referenced names (those with a count above 0)
   unchanged, and at least two: from then on every pass would run the same way. Names added at 0 cannot
   change a later pass, so they do not prolong the counting; this also ends runs in
   which star imports keep making new names known. More than `max_passes` passes is
   an error.
3. Removing. A `NodesRemover` built from the final counts, with every collected module
   name as a known module, rewrites each collected Python source module of the
   package (the package itself and its submodules) that lies inside the work tree,
   the modules of a folder before the folder's "__init__.py". The entry modules are
   the program itself and stay as they are.
   A file that was collected under several names is left as it is, since its
   statements carry different names under each.

Modules of the package that no import reaches are not touched; the report lists them.
"""

import os
from dataclasses import dataclass, field
from pathlib import Path

from vorn import fault_injection
from vorn.common import module_spec
from vorn.in_place import ApplyError
from vorn.interrupts import Interrupted, noted
from vorn.work_tree import WorkTreeError, check_input_root, is_inside, prepare_work_tree

# Exit codes of the command line.
EXIT_OK = 0
EXIT_FAILED = 1  # the run stopped: a file the core cannot handle, counting that never settles
EXIT_BAD_INPUT = 2  # bad arguments, folders or entry modules; nothing was written
# A run stopped by a signal exits, as a shell reports it, with 128 + the signal's number.
EXIT_SIGNAL_BASE = 128

DEFAULT_MAX_PASSES = 100

CORE_CLASSES = ("FileCollector", "ReferencesCounter", "NodesRemover")


class ShakeError(Exception):
    """A run that cannot start or cannot finish; the message is for the user."""

    def __init__(self, message, exit_code=EXIT_FAILED):
        super().__init__(message)
        self.exit_code = exit_code


@dataclass
class ShakeOptions:
    input_root: os.PathLike | str
    entry_modules: list[str]
    package: str | None = None  # default: the top-level package of the first entry module
    output_root: os.PathLike | str | None = None
    in_place: bool = False
    force: bool = False
    keep: list[str] = field(default_factory=list)
    safe_decorators: list[str] = field(default_factory=list)
    import_aliases: dict[str, str] = field(default_factory=dict)
    max_passes: int = DEFAULT_MAX_PASSES


@dataclass
class ShakeReport:
    work_root: Path
    package: str
    modules_collected: int = 0
    passes: int = 0
    statements_removed: int = 0
    files_rewritten: list[Path] = field(default_factory=list)
    files_deleted: list[Path] = field(default_factory=list)
    folders_removed: list[Path] = field(default_factory=list)
    bytes_before: int = 0  # of the files shaken
    bytes_after: int = 0
    files_not_reached: list[Path] = field(default_factory=list)
    files_with_several_names: list[Path] = field(default_factory=list)
    entry_files: list[Path] = field(default_factory=list)  # of the package, left as they are
    files_changed: list[Path] = field(default_factory=list)  # in place: the files of the input replaced or deleted


def shake(options, core=None):
    """Run the whole shake described by `options` and return its `ShakeReport`.

    `core` is the module providing the three classes (`_vorn_rs` by default).
    Raises `ShakeError` with a message for the user; nothing is written when the
    arguments, the folders or the core are wrong.
    """
    entry_modules = list(options.entry_modules)
    if not entry_modules:
        raise ShakeError("no entry module given", EXIT_BAD_INPUT)
    package = options.package or entry_modules[0].split(".")[0]
    if options.max_passes < 1:
        raise ShakeError("the number of passes must be at least 1", EXIT_BAD_INPUT)

    saved_roots = module_spec.configured_roots()
    try:
        with noted():
            return shake_through_work_tree(core, package, entry_modules, options)
    finally:
        module_spec.configure_roots(saved_roots)


def shake_through_work_tree(core, package, entry_modules, options):
    """Shake a copy of the input and, only when that succeeded, put it into place.

    On any failure or a SIGINT or SIGTERM before then, the copy is removed and the
    output folder (or the input, in place) is left as it was."""
    try:
        input_root = check_input_root(options.input_root)
        check_modules_exist(input_root, package, entry_modules)
        core = load_core() if core is None else core
        work_tree = prepare_work_tree(input_root, options.output_root, force=options.force, in_place=options.in_place)
    except WorkTreeError as error:
        raise ShakeError(str(error), EXIT_BAD_INPUT) from error
    except Interrupted as interrupt:
        raise interrupted_error(interrupt, "nothing was written") from interrupt
    try:
        fault_injection.step("copied")
        module_spec.configure_roots([work_tree.root])
        report = shake_work_tree(core, work_tree.root, package, entry_modules, options)
        fault_injection.step("shaken")
        applied = work_tree.commit(report.files_rewritten, report.files_deleted, report.folders_removed)
        move_report(report, work_tree.root, work_tree.destination)
        if applied is not None:
            report.files_changed = applied.changed
            report.folders_removed = applied.folders_removed
        # A signal that arrived while the tree went into place takes effect now.
        fault_injection.step("committed")
        return report
    except Interrupted as interrupt:
        raise interrupted_error(interrupt, work_tree.state()) from interrupt
    except ShakeError as error:
        raise ShakeError(f"{in_input_terms(str(error), work_tree)}; {work_tree.state()}", error.exit_code) from error
    except ApplyError as error:
        raise ShakeError(str(error)) from error
    except OSError as error:
        raise ShakeError(f"the run failed: {in_input_terms(str(error), work_tree)}; {work_tree.state()}") from error
    finally:
        work_tree.discard()


def interrupted_error(interrupt, state):
    return ShakeError(f"interrupted by {interrupt.signal_name}; {state}", EXIT_SIGNAL_BASE + interrupt.signal_number)


def in_input_terms(message, work_tree):
    """`message` naming the input's files rather than their copies, which are removed."""
    return message.replace(str(work_tree.root), str(work_tree.input_root))


def move_report(report, old_root, new_root):
    """Make the paths of `report` under `old_root` name the same files under `new_root`."""

    def moved(value):
        if isinstance(value, Path) and value.is_relative_to(old_root):
            return new_root / value.relative_to(old_root)
        if isinstance(value, list):
            return [moved(item) for item in value]
        return value

    for name, value in vars(report).items():
        setattr(report, name, moved(value))


def load_core():
    try:
        import _vorn_rs
    except ImportError as error:
        raise ShakeError(f"cannot load the core module _vorn_rs: {error}") from error
    missing = [name for name in CORE_CLASSES if not hasattr(_vorn_rs, name)]
    if missing:
        raise ShakeError("the installed _vorn_rs lacks " + ", ".join(missing))
    return _vorn_rs


def check_modules_exist(root, package, entry_modules):
    """Refuse, before anything is written, entry modules or a package not under `root`."""
    module_spec.configure_roots([root])
    for entry in entry_modules:
        found = module_spec.find_module_path(entry)
        if found is None or found.origin is None:
            raise ShakeError(f"entry module {entry!r} not found in {root}", EXIT_BAD_INPUT)
        if not found.origin.endswith(".py"):
            raise ShakeError(f"entry module {entry!r} is not Python source: {found.origin}", EXIT_BAD_INPUT)
    if module_spec.find_module_path(package) is None:
        raise ShakeError(f"package {package!r} not found in {root}", EXIT_BAD_INPUT)


def shake_work_tree(core, work_root, package, entry_modules, options):
    report = ShakeReport(work_root=work_root, package=package)
    import_aliases = dict(options.import_aliases)

    collected_files = collect_files(core, package, import_aliases, entry_modules)
    report.modules_collected = len(collected_files)
    source_modules = sorted((name, Path(path)) for (name, path), text in collected_files.items() if text is not None)

    to_shake, report.files_with_several_names, report.entry_files = select_modules_to_shake(
        source_modules, package, work_root, set(entry_modules)
    )
    seeds = {name: 1 for name in [*entry_modules, *options.keep]}
    references_counts, report.passes = count_references(
        core, source_modules, set(to_shake), seeds, import_aliases, set(options.safe_decorators), options.max_passes
    )

    report.files_not_reached = find_files_not_reached(package, {path for _, path in source_modules}, work_root)
    known_modules = {name for name, _ in collected_files}
    remove_unreferenced(core, references_counts, known_modules, to_shake, report)
    return report


def collect_files(core, package, import_aliases, entry_modules):
    """Collect from the entry modules, then from every parent package of a collected
    module that no import reached, until there is none left."""
    collector = core.FileCollector(package, import_aliases)
    processed = set()
    pending = list(dict.fromkeys([*entry_modules, *sorted(parent_packages(entry_modules))]))
    while pending:
        for spec in pending:
            collect_from(collector, spec)
            processed.add(spec)
        collected_names = {name for name, _ in collector.collected_files}
        pending = sorted(parent_packages(collected_names) - collected_names - processed)
    return collector.collected_files


def parent_packages(module_specs):
    """Every package above the given modules (a.b.c gives a and a.b): importing a module
    runs these packages' "__init__.py" first, so they are reached too."""
    parents = set()
    for spec in module_specs:
        components = spec.split(".")
        parents.update(".".join(components[:depth]) for depth in range(1, len(components)))
    return parents


def collect_from(collector, spec):
    fault_injection.step(f"collecting:{spec}")
    try:
        collector._process_module(spec)
    except BaseException as error:
        if not is_fatal_error(error):
            raise
        # The core parses a file right after locating it, so for a syntax error the
        # file located last is the one that failed. Other stops (a relative import
        # beyond the top-level package) come later in a module's walk, when more
        # modules have been located since, so no file is named for them.
        last_file = module_spec.last_found_origin() if "ParseError" in fatal_error_text(error) else None
        where = f" (last file read: {last_file})" if last_file else ""
        raise ShakeError(f"collecting the modules reached from {spec!r} failed{where}: {fatal_error_text(error)}") from error


def count_references(core, source_modules, shaken_modules, seeds, import_aliases, safe_decorators, max_passes):
    """Count passes until the referenced names settle; returns (counts, passes).

    A module that the run does not rewrite (`shaken_modules` lacks it) stays as it is,
    so everything it reads and imports counts, whether anything references it or not."""
    counter = core.ReferencesCounter(seeds, import_aliases, safe_decorators)
    referenced_before = {name for name, count in seeds.items() if count}
    for pass_number in range(1, max_passes + 1):
        counter.reset_counter()
        for name, path in source_modules:
            visit = counter.visit_module if (name, path) in shaken_modules else counter.visit_whole_module
            run_on_module("counting references in", visit, name, path)
        counts = counter.references_counts
        referenced = {name for name, count in counts.items() if count}
        # The first pass is never the last: what the counter learns of a module (which
        # modules have effects when imported) reaches the modules visited before it
        # only in the next pass.
        if referenced == referenced_before and pass_number > 1:
            return counts, pass_number
        referenced_before = referenced
    raise ShakeError(f"the references did not settle after {max_passes} passes")


def select_modules_to_shake(source_modules, package, work_root, entry_modules):
    """The modules of `package` inside `work_root` to rewrite, each file once; the files
    of the package that were collected under several names; and the files of the entry
    modules. Both of the latter are left alone: an entry module is the program itself,
    whose definitions whoever runs it may call by name (a console script's `main`, a
    test runner's `test_*`)."""
    names_by_file = {}
    for name, path in source_modules:
        names_by_file.setdefault(os.path.realpath(path), []).append((name, path))
    to_shake, several, entries_left = [], [], []
    for names in names_by_file.values():
        name, path = names[0]
        if not any(is_in_package(name, package) for name, _ in names) or not is_inside(path, work_root):
            continue
        if any(name in entry_modules for name, _ in names):
            entries_left.append(path)
        elif len(names) == 1:
            to_shake.append((name, path))
        else:
            several.append(path)
    return sorted(to_shake, key=lambda module: removal_order(module[1])), sorted(several), sorted(entries_left)


def removal_order(path):
    """Sort key putting every package's "__init__.py" after everything else in its folder,
    subfolders included: an emptied "__init__.py" is deleted only when it is the last
    entry of its folder, so its submodules get their chance to go first."""
    parts = Path(path).parts
    return (*parts[:-1], "\U0010ffff" if parts[-1] == "__init__.py" else parts[-1])


def is_in_package(name, package):
    return name == package or name.startswith(package + ".")


def find_files_not_reached(package, collected_paths, work_root):
    found = module_spec.find_module_path(package)
    if found is None or not found.submodule_search_locations:
        return []
    collected = {os.path.realpath(path) for path in collected_paths}
    not_reached = set()
    for folder in found.submodule_search_locations:
        for path in Path(folder).rglob("*.py"):
            if (
                "__pycache__" not in path.parts
                and path.is_file()
                and is_inside(path, work_root)
                and os.path.realpath(path) not in collected
            ):
                not_reached.add(path)
    return sorted(not_reached)


def remove_unreferenced(core, references_counts, known_modules, modules, report):
    remover = core.NodesRemover(references_counts, known_modules)
    for name, path in modules:
        report.bytes_before += path.stat().st_size
        run_on_module("removing unreferenced code from", remover.process_module, name, path)
        if path.exists():
            report.bytes_after += path.stat().st_size
            report.files_rewritten.append(path)
        else:
            report.files_deleted.append(path)
            if not path.parent.exists():
                report.folders_removed.append(path.parent)
    report.statements_removed = remover.statements_removed


def run_on_module(doing, method, name, path):
    """Call `method(name, path)`, turning the core's failures into a `ShakeError` that
    names the file."""
    fault_injection.step(f"{doing.split()[0]}:{name}")
    try:
        method(name, path)
    except OSError as error:
        raise ShakeError(f"{path}: {doing} module {name!r} failed: {error}") from error
    except BaseException as error:
        if not is_fatal_error(error):
            raise
        raise ShakeError(f"{path}: {doing} module {name!r} failed: {fatal_error_text(error)}") from error


def is_fatal_error(error):
    # The core's FatalError derives from BaseException so that it travels to the top
    # like SystemExit; it is recognised by name, as the core does not export the class.
    return type(error).__name__ == "FatalError" and not isinstance(error, Exception)


def fatal_error_text(error):
    return str(error.args[0]) if error.args else type(error).__name__
