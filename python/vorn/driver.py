"""One tree-shaking run: collect the reached files, count references, remove the rest.

`shake(options)` works on the tree that `vorn.work_tree` prepares, always a copy of the
input (beside the output folder, or inside the input when it is rewritten in place),
and points module lookup at that tree only, so everything the core reads, rewrites or
deletes lies inside it. Only when the whole run succeeded does the shaken copy go into
place (renamed to the output folder, or put over the input's files one by one); on a
failure or a SIGINT or SIGTERM it is removed and nothing the user sees has changed.
The packages shaken are one or several, or every package the program reaches
(`vorn.package_selection`); the entries are modules, scripts (`vorn.entry_scripts`) or
entry points of the metadata. Then, in the copy:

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
   only when its module is visited again. The first pass visits every module; each
   later one only the modules whose last visit read something that has changed since
   (a name then unreferenced or unknown, a module then without effects, a listing of
   keys), as `ReferencesCounter.take_modules_to_revisit` tells; counting ends when there
   are none. A module whose own walk changed what it read is walked again at once, up
   to `WALKS_PER_VISIT` walks, rather than in the next pass. This ends with the same
   referenced and known names as passes that visit every module until one changes
   nothing. More than `max_passes` passes is an error.
3. Removing. A `NodesRemover` built from the final counts, with every collected module
   name as a known module, rewrites each collected Python source module of the
   package (the package itself and its submodules) that lies inside the work tree,
   the modules of a folder before the folder's "__init__.py". The entry modules are
   the program itself and stay as they are.
   A file that was collected under several names is left as it is, since its
   statements carry different names under each.

Beyond the imports that name a module exactly, the collector follows dynamic imports
whose module name is computed but starts with a literal package part
(``import_module("pkg.readers." + name)``): every module below that package may be the
one loaded, and its names may be read by computed strings, so each is collected and
kept whole, like the modules the run does not rewrite (counted with
`visit_whole_module`, never rewritten). With `ShakeOptions.string_modules` (the
default), so is every module of the package that a string literal of the reached code
names ("pkg.lexers.python", or "pkg.readers." for the modules below pkg.readers).
Computed imports with no literal package part are listed in the report. With
`ShakeOptions.trace`, a command of the user's runs first against the input (see
`vorn.trace`) and the modules of the package it imports are collected too, their
module-level code counted as an entry module's; those that nothing else reaches were
loaded in a way the collector cannot see, and are kept whole as well.

Modules of the package that no import reaches are not touched; the report lists them,
and with `ShakeOptions.drop_unreached` they are deleted (see `drop_unreached_modules`).
Last, each `*.dist-info` of the tree is made true again (`vorn.distributions`): RECORDs
rewritten, entry points that no longer load dropped, and with `drop_unreached` the
distributions nothing reaches dropped whole.
"""

import os
import re
import time
from collections.abc import Callable
from contextlib import contextmanager
from pathlib import Path

from vorn import fault_injection, tree_walk
from vorn.archives.output_archive import output_archive
from vorn.common import module_spec
from vorn.core_errors import parse_core_parse_error, python_exception_in
from vorn.errors import (  # noqa: F401 (re-exported)
    EXIT_BAD_INPUT,
    EXIT_FAILED,
    EXIT_OK,
    EXIT_SIGNAL_BASE,
    CollectionStopped,
    ShakeError,
    SourceSyntaxError,
)
from vorn.distributions.metadata_update import read_environment, update_distributions
from vorn.entry_points import entry_points_in_package
from vorn.entry_scripts import entries_and_roots
from vorn.in_place import ApplyError
from vorn.interrupts import Interrupted, noted, stop_if_interrupted
from vorn.module_size_limit import default_max_module_bytes
from vorn.option_names import modules_to_reach, unknown_option_names
from vorn.package_selection import (  # noqa: F401 (re-exported)
    as_selection,
    find_files_not_reached,
    is_in_package,
    removal_order,
    select_modules_to_shake,
    select_packages,
)
from vorn.reach import ReachRounds
from vorn.run_target import RunTarget
from vorn.safe_decorators import DEFAULT_SAFE_DECORATORS
from vorn.vendored_aliases import expand_aliases
from vorn.work_tree import WorkTreeError, check_input_root, hold_folders, is_inside, prepare_work_tree

DEFAULT_MAX_PASSES = 100
# A module whose own walk changed what it read is walked again at once, up to this many
# times in all, instead of in the next pass: walking costs less than reading and parsing.
WALKS_PER_VISIT = 4
DEFAULT_TRACE_TIMEOUT = 600  # seconds

CORE_CLASSES = ("FileCollector", "ReferencesCounter", "NodesRemover")
# Bytecode caches hold no modules of their own.
CACHE_FOLDERS = frozenset({"__pycache__"})


# Plain classes rather than dataclasses, here and in the other modules a run imports:
# importing dataclasses, and the inspect module it needs, and making the classes cost
# every run some 30 ms.


class ShakeOptions:
    """What a run is asked to do."""

    def __init__(
        self,
        input_root,
        entry_modules,
        package=None,
        output_root=None,
        in_place=False,
        force=False,
        keep=None,
        safe_decorators=None,
        import_aliases=None,
        max_passes=DEFAULT_MAX_PASSES,
        progress=None,
        string_modules=True,
        trace=None,
        trace_timeout=DEFAULT_TRACE_TIMEOUT,
        drop_unreached=False,
        layout="preserve",
        keep_line_numbers=False,
        dry_run=False,
        packages=None,
        all_packages=False,
        entry_points=None,
        main=None,
        before_copy=None,
        max_module_bytes=None,
        target=None,
    ):
        self.input_root: os.PathLike | str = input_root
        self.entry_modules: list[str] = entry_modules
        # Import or distribution names (`package` is one more); default: see `vorn.package_selection`.
        self.packages: list[str] = [*(packages or []), *([package] if package else [])]
        self.all_packages: bool = all_packages
        self.entry_points: list[str] = list(entry_points or [])  # console scripts or group:name, as entries
        self.main: str | None = main  # MODULE:FUNCTION that a zipapp output runs
        self.output_root: os.PathLike | str | None = output_root
        self.in_place: bool = in_place
        self.force: bool = force
        self.keep: list[str] = [] if keep is None else keep
        self.safe_decorators: list[str] = [] if safe_decorators is None else safe_decorators
        self.import_aliases: dict[str, str] = {} if import_aliases is None else import_aliases
        self.max_passes: int = max_passes
        # Called with the name of each phase as it starts, and, as the phases that go
        # module by module go on, with the modules done, their total and (counting) the
        # pass number.
        self.progress: Callable[..., None] | None = progress
        self.string_modules: bool = string_modules  # strings naming modules of the package collect them
        self.trace: str | None = trace  # a command whose imports of the package are collected
        self.trace_timeout: float = trace_timeout
        self.drop_unreached: bool = drop_unreached  # delete the package's modules that nothing reaches
        # "preserve": removed code is cut out of the text; "regenerate": changed modules are printed from their tree.
        self.layout: str = layout
        self.keep_line_numbers: bool = keep_line_numbers  # with "preserve", removed lines leave empty ones
        self.dry_run: bool = dry_run  # shake a temporary copy and never put it into place
        # Called with the input folder once the run holds its folders (and has repaired what
        # a killed run left), before the copy: what the input was like is taken here.
        self.before_copy: Callable[[Path], None] | None = before_copy
        # The most bytes of source one module may hold (default: from the memory available).
        self.max_module_bytes: int | None = max_module_bytes
        self.target: RunTarget = target or RunTarget()  # where the program is to run (vorn.run_target)


class FileChange:
    """What removing did to one file (`bytes_after` is 0 for a deleted file)."""

    __slots__ = ("bytes_before", "bytes_after", "statements_removed", "regenerated")

    def __init__(self, bytes_before, bytes_after, statements_removed, regenerated=False):
        self.bytes_before: int = bytes_before
        self.bytes_after: int = bytes_after
        self.statements_removed: int = statements_removed
        # Printed from its tree although the layout was to be preserved: its text had a
        # shape that cutting could not keep valid.
        self.regenerated: bool = regenerated


class UnresolvedImport(tuple):
    """A dynamic import whose module name has no literal package part: its path, line and
    the call as written, compared and sorted in that order."""

    __slots__ = ()

    def __new__(cls, path, line, expression):
        return super().__new__(cls, (path, line, expression))

    @property
    def path(self) -> Path:
        return self[0]

    @property
    def line(self) -> int:
        return self[1]

    @property
    def expression(self) -> str:
        return self[2]

    def __repr__(self):
        return f"UnresolvedImport(path={self.path!r}, line={self.line!r}, expression={self.expression!r})"


class ShakeReport:
    """What a run did, filled in as it goes."""

    def __init__(self, work_root, package):
        self.work_root: Path = work_root
        self.package: str = package
        self.modules_collected = 0
        self.passes = 0
        self.statements_removed = 0
        self.files_rewritten: list[Path] = []
        self.files_unchanged: list[Path] = []  # shaken in the preserved layout with nothing removed
        self.files_deleted: list[Path] = []
        self.folders_removed: list[Path] = []
        self.bytes_before = 0  # of the files shaken
        self.bytes_after = 0
        # Their code bytes: the bytes of their tokens, without comments, layout and docstrings.
        self.code_bytes_before = 0
        self.code_bytes_after = 0
        self.files_not_reached: list[Path] = []
        # The size of each of files_not_reached, in its order (None for one gone), taken
        # before any is dropped; empty until drop_unreached_modules measures them.
        self.sizes_not_reached: list = []
        self.files_with_several_names: list[Path] = []
        self.entry_files: list[Path] = []  # of the package, left as they are
        self.file_changes: dict[Path, FileChange] = {}  # of the files shaken
        self.unresolved_imports: list = []  # items have .path, .line and .expression
        self.seconds: dict[str, float] = {}  # by phase: copy, collect, count, remove
        # Modules that computed imports or strings may load, counted whole and left as they are.
        self.files_kept_whole: list[Path] = []
        self.string_modules_added = 0  # modules that strings name, collected and kept whole for it
        self.traced_modules: list[str] = []
        self.files_dropped: list[Path] = []  # with drop_unreached
        self.sizes_of_files_dropped: dict[Path, int] = {}  # taken before deleting them
        self.folders_dropped: list[Path] = []
        self.bytes_dropped = 0
        self.bytes_not_reached = 0  # what drop_unreached deletes, or would delete
        self.files_changed: list[Path] = []  # in place: the files of the input replaced or deleted
        self.recovered: list[str] = []  # what the run did first to finish or undo a killed run
        # (option, name) for each name given by --keep, --safe-decorator or --alias that
        # names nothing the run finds.
        self.warnings: list[tuple[str, str]] = []
        self.packages: list[str] = []  # the packages shaken
        self.package_selection = "given"  # how they were chosen (`vorn.package_selection`)
        self.distributions: list = []  # a `DistributionChange` for each *.dist-info of the tree
        self.metadata_rewritten: list[Path] = []  # RECORD and entry_points.txt files


def shake(options, core=None, use_shaken_tree=None):
    """Run the whole shake described by `options` and return its `ShakeReport`.

    `core` is the module providing the three classes (`_vorn_rs` by default).
    `use_shaken_tree(report)`, if given, is called while the shaken tree exists: once it
    is in place, or, for a dry run, before the shaken copy is removed (a dry run never
    puts it into place).
    Raises `ShakeError` with a message for the user; when it does, nothing the user
    sees has changed, unless the message says so.
    """
    entry_modules = list(options.entry_modules)
    if not entry_modules and not options.entry_points:
        raise ShakeError("no entry module given", EXIT_BAD_INPUT)
    if options.max_passes < 1:
        raise ShakeError("the number of passes must be at least 1", EXIT_BAD_INPUT)

    if options.trace is not None and not 0 < options.trace_timeout < float("inf"):
        raise ShakeError("the trace timeout must be a finite number of seconds more than 0", EXIT_BAD_INPUT)

    saved_roots = module_spec.configured_roots()
    fault_injection.start_run()
    try:
        with noted():
            return shake_through_work_tree(core, entry_modules, options, use_shaken_tree)
    finally:
        module_spec.configure_roots(saved_roots)


def input_path_of(path, work_root, input_root):
    """The user's file behind `path` of the work tree (other paths unchanged)."""
    if path is None or not Path(path).is_relative_to(work_root):
        return path
    return Path(input_root) / Path(path).relative_to(work_root)


@contextmanager
def timed(seconds, phase, progress=None):
    """Add the time spent in the block to `seconds[phase]`."""
    if progress is not None:
        progress(phase)
    start = time.perf_counter()
    try:
        yield
    finally:
        seconds[phase] = seconds.get(phase, 0.0) + time.perf_counter() - start


def shake_through_work_tree(core, entry_modules, options, use_shaken_tree=None):
    """Shake a copy of the input and, only when that succeeded, put it into place.

    On any failure or a SIGINT or SIGTERM before then, the copy is removed and the
    output folder (or the input, in place) is left as it was."""
    seconds = {}
    held = work_tree = None
    try:
        input_root = check_input_root(options.input_root)
        archive = output_archive(options, input_root)  # OUT.zip or OUT.pyz: written at the end
        # Before anything else: no other run on these folders, none left half-done.
        held = hold_folders(
            input_root,
            None if archive else options.output_root,
            in_place=options.in_place,
            dry_run=options.dry_run or archive is not None,
        )
        entry_modules, script_roots = entries_and_roots(entry_modules, input_root)
        check_modules_exist(input_root, entry_modules, script_roots)
        package = select_packages(
            input_root, entry_modules, options.packages, options.all_packages, options.keep, options.entry_points,
            options.main,
        )
        if options.before_copy is not None:
            options.before_copy(input_root)
        core = load_core() if core is None else core
        # Before anything is written: a command that fails leaves nothing behind.
        traced = run_trace(options, input_root, package)
        with timed(seconds, "copy", options.progress):
            work_tree = prepare_work_tree(
                input_root,
                None if archive else options.output_root,
                force=options.force,
                in_place=options.in_place,
                dry_run=options.dry_run or archive is not None,
                held=held,
            )
    except WorkTreeError as error:
        raise ShakeError(str(error), EXIT_BAD_INPUT) from error
    except Interrupted as interrupt:
        raise interrupted_error(interrupt, "nothing was written") from interrupt
    finally:
        if work_tree is None and held is not None:
            held.release()
    try:
        fault_injection.step("copied")
        module_spec.configure_roots([*script_roots, work_tree.root])
        report = shake_work_tree(core, work_tree.root, package, entry_modules, options, traced)
        report.seconds = {**seconds, **report.seconds}
        report.recovered = held.recovered
        fault_injection.step("shaken")
        if not options.dry_run and archive is None:
            applied = work_tree.commit(
                [*report.files_rewritten, *report.metadata_rewritten],
                [*report.files_deleted, *report.files_dropped],
                [*report.folders_removed, *report.folders_dropped],
            )
            move_report(report, work_tree.root, work_tree.destination)
            if applied is not None:
                report.files_changed = applied.changed
                report.folders_removed = applied.folders_removed
        else:
            if archive is not None and not options.dry_run:
                archive.write(work_tree.root, entry_modules or package.entry_point_modules())
            if use_shaken_tree is not None:
                use_shaken_tree(report)  # the copy is there only until `discard`
        # A signal that arrived while the tree went into place (or was used) takes effect now.
        fault_injection.step("committed")
    except Interrupted as interrupt:
        raise interrupted_error(interrupt, work_tree.state()) from interrupt
    except SourceSyntaxError as error:
        # Printed as CPython prints it; that nothing was written goes without saying.
        error.path = input_path_of(error.path, work_tree.root, work_tree.input_root)
        raise
    except ShakeError as error:
        # The same error, naming the user's files rather than their copies (which are
        # removed), and saying what state the user's folders are in.
        error.path = input_path_of(error.path, work_tree.root, work_tree.input_root)
        error.message = f"{in_input_terms(error.message, work_tree)}; {work_tree.state()}"
        error.args = (error.message,)
        raise
    except ApplyError as error:
        raise ShakeError(str(error), listings={"changed": error.changed, "left as they were": error.unchanged}) from error
    except OSError as error:
        path = input_path_of(error.filename, work_tree.root, work_tree.input_root) if error.filename else None
        raise ShakeError(
            f"the run failed: {in_input_terms(str(error), work_tree)}; {work_tree.state()}", path=path
        ) from error
    finally:
        work_tree.discard()
    if use_shaken_tree is not None and not options.dry_run and archive is None:
        # The tree is in place and the temporary folder gone (in place, it lay inside the input).
        try:
            use_shaken_tree(report)
            stop_if_interrupted()
        except Interrupted as interrupt:
            raise interrupted_error(interrupt, work_tree.state()) from interrupt
    return report


def interrupted_error(interrupt, state):
    return ShakeError(f"interrupted by {interrupt.signal_name}; {state}", EXIT_SIGNAL_BASE + interrupt.signal_number)


def in_input_terms(message, work_tree):
    """`message` naming the input's files rather than their copies, which are removed."""
    return message.replace(str(work_tree.root), str(work_tree.input_root))


def move_report(report, old_root, new_root):
    """Make the paths of `report` under `old_root` name the same files under `new_root`."""
    # Compared as text: a report lists every file of the package, and pathlib's own
    # comparisons cost more than the rest of this put together.
    old_text = str(old_root)
    old_prefix = old_text.rstrip(os.sep) + os.sep
    new_prefix = str(new_root).rstrip(os.sep) + os.sep

    def moved(value):
        if isinstance(value, Path):
            text = str(value)
            if text == old_text:
                return Path(new_root)
            return Path(new_prefix + text[len(old_prefix) :]) if text.startswith(old_prefix) else value
        if isinstance(value, list):
            return [moved(item) for item in value]
        if isinstance(value, dict):
            return {moved(key): item for key, item in value.items()}
        if isinstance(value, UnresolvedImport):
            return UnresolvedImport(moved(value.path), value.line, value.expression)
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


def check_modules_exist(root, entry_modules, script_roots=()):
    """Refuse, before anything is written, entry modules not under `root` (or in the
    folders of scripts outside it)."""
    module_spec.configure_roots([*script_roots, root])
    for entry in entry_modules:
        found = module_spec.find_module_path(entry)
        if found is None or found.origin is None:
            raise ShakeError(f"entry module {entry!r} not found in {root}", EXIT_BAD_INPUT)
        if not found.origin.endswith(".py"):
            raise ShakeError(f"entry module {entry!r} is not Python source: {found.origin}", EXIT_BAD_INPUT)


def run_trace(options, input_root, package):
    """The modules of the package that the trace command imports; none without one."""
    if options.trace is None:
        return []
    from vorn.trace import TraceError, trace_imports  # runs a command: only with --trace

    try:
        prefixes = ",".join(as_selection(package).trace_prefixes(input_root))
        return trace_imports(options.trace, input_root, prefixes, options.trace_timeout)
    except TraceError as error:
        raise ShakeError(str(error)) from error


def shake_work_tree(core, work_root, package, entry_modules, options, traced=()):
    """Shake the tree at `work_root`: the packages that `package` (a `PackageSelection`
    or one name) selects; each *.dist-info made true again (`vorn.distributions`)."""
    packages = as_selection(package)
    report = ShakeReport(work_root=work_root, package=", ".join(packages.names))
    report.package_selection = packages.how
    # Before anything changes; in place, the input keeps its bytecode caches.
    environment = read_environment(work_root, Path(options.input_root).resolve() if options.in_place else None)
    import_aliases = expand_aliases(options.import_aliases)
    keep = options.keep if packages.keep is None else packages.keep

    # A traced module is collected like an entry module; its module-level code counts as
    # an entry module's, but it is rewritten unless nothing else reaches it.
    report.traced_modules = [name for name in traced if name not in entry_modules]
    report.warnings = unknown_option_names(keep, options.safe_decorators, import_aliases)
    with timed(report.seconds, "collect", options.progress):
        # The modules holding the names to keep, and those that entry points name, are
        # reached as entries are.
        shaken_names = packages.trace_prefixes(work_root)
        entry_points = entry_points_in_package(work_root, shaken_names)
        collector, traced_only, collected_modules = collect_files_and_listing(
            core,
            ",".join(shaken_names),
            import_aliases,
            [
                *entry_modules,
                *packages.entry_point_modules(),
                *modules_to_reach(keep),
                *dict.fromkeys(module for module, _ in entry_points),
            ],
            options.string_modules,
            report.traced_modules,
            default_max_module_bytes() if options.max_module_bytes is None else options.max_module_bytes,
            defer_function_bodies=options.drop_unreached,
            target=options.target,
        )
        rounds = ReachRounds(packages, work_root, options, entry_modules, import_aliases, traced_only, collect_from)
        reached = rounds.derive(collector, collected_modules)
    report.string_modules_added = len({path for _, path in reached.string_module_files})
    report.unresolved_imports = sorted(
        UnresolvedImport(Path(path), line, expression) for path, line, expression in collector.unresolved_imports
    )
    # The collector holds every module's text, which counting and removing read from
    # the files themselves: it goes before the counts grow, unless the imports of
    # functions found in use are yet to be followed.
    del collected_modules
    if not options.drop_unreached:
        collector = None

    # The core's workers start reading the modules to count while the modules to
    # rewrite are chosen, and rewriting them while the files not reached are listed.
    # What an extension module without a twin names in its binary may be what it imports
    # and looks up (see `FileCollector.extension_strings`).
    seeds = {
        name: 1
        for name in [
            *entry_modules, *report.traced_modules, *keep, *(name for _, name in entry_points), *sorted(reached.extension_names)
        ]
    }
    counter = start_counting(
        core, reached.counting_order, seeds, import_aliases, DEFAULT_SAFE_DECORATORS | set(options.safe_decorators)
    )
    counter.notes_functions_in_use = options.drop_unreached
    options.target.apply(counter)
    with timed(report.seconds, "count", options.progress):
        rounds.prepare_counting(counter, reached)
        report.passes = count_passes(
            counter,
            reached.counting_order,
            set(reached.to_shake),
            options.max_passes,
            options.progress,
            reached.unreached_whole,
            rounds.following_functions_in_use(collector, counter) if options.drop_unreached else None,
        )
    del collector
    reached = rounds.reached
    reached.fill_report(report)
    known_modules, to_shake, collected = reached.known_modules, reached.to_shake, reached.collected

    remover = start_removing(core, counter, known_modules, to_shake, options)
    report.package = ", ".join(report.packages)
    with timed(report.seconds, "remove", options.progress):
        remove_unreferenced(remover, to_shake, report, options.progress)
    # The counts are done with. They are freed here: freeing them holds the interpreter
    # lock on any thread, so a thread of their own would only add the switching.
    del remover, counter
    drop_unreached_modules(report, delete=options.drop_unreached)
    report.distributions = update_distributions(
        environment, report, collected, packages.may_drop, options.drop_unreached
    )
    return report


def source_modules_of(collected_modules):
    """(name, path) of the collected Python source files, sorted."""
    return sorted((name, Path(path)) for (name, path), is_source in collected_modules.items() if is_source)


def modules_kept_whole(computed_import_files, string_module_files):
    """The modules that computed imports or strings may load: their names may be read
    by computed strings (`getattr(module, class_name)`), so every top-level definition
    counts. The simplest sound form is to treat them as the modules the run does not
    rewrite: counted whole and left as they are."""
    return set(computed_import_files) | set(string_module_files)


def collect_files(core, package, import_aliases, entry_modules, string_modules=False, traced_modules=()):
    """Collect from the entry modules, then from the traced modules that this did not
    reach; returns the collector and the keys of those traced modules' files.

    A traced module that no import, computed import or string reaches was loaded in a
    way the collector cannot see (a computed name without a literal package part), so
    its names may be read in such a way too: it is kept whole."""
    collector, traced_only, _ = collect_files_and_listing(
        core, package, import_aliases, entry_modules, string_modules, traced_modules
    )
    return collector, traced_only


def collect_files_and_listing(
    core,
    package,
    import_aliases,
    entry_modules,
    string_modules=False,
    traced_modules=(),
    max_module_bytes=None,
    defer_function_bodies=False,
    target=None,
):
    """`collect_files`, and the collector's `collected_modules` (whether each file
    collected is Python source) once collecting is done. (The core builds that listing
    anew, a path object per file, each time it is read.) A module of more than
    `max_module_bytes` of source stops the collection."""
    collector = core.FileCollector(package, import_aliases)
    if max_module_bytes is not None:
        collector.max_module_bytes = max_module_bytes
    collector.collect_string_modules = string_modules
    # What only `if TYPE_CHECKING:` imports is never loaded.
    collector.skip_unrun_branches = True
    # Function bodies import only once counting finds the function in use (vorn.reach).
    collector.defer_function_bodies = defer_function_bodies
    (target or RunTarget()).apply(collector)
    # A module the host failed to locate must not pass for one that is not there: the
    # run would then drop or strip what it uses.
    collector.stop_on_failed_lookup = True
    listing = collect_with_parent_packages(collector, entry_modules)
    reached = {name for name, _ in listing}
    traced_only = {name for name in traced_modules if name not in reached}
    if traced_only:
        listing = collect_with_parent_packages(collector, sorted(traced_only))
    return collector, {(name, path) for name, path in listing if name in traced_only}, listing


def collect_with_parent_packages(collector, modules):
    """Collect from `modules`, then from every parent package of a collected module
    that no import reached, until there is none left; returns the collector's
    `collected_modules` as it is then."""
    processed = set()
    pending = list(dict.fromkeys([*modules, *sorted(parent_packages(modules))]))
    while pending:
        for spec in pending:
            collect_from(collector, spec)
            processed.add(spec)
        # The names alone, as texts: the listing holds a path object for every file.
        collected_names = set(collector.collection_order)
        pending = sorted(parent_packages(collected_names) - collected_names - processed)
    return collector.collected_modules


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
        text = fatal_error_text(error)
        too_large = MODULE_TOO_LARGE.match(text)
        if too_large is not None:
            raise CollectionStopped(
                f"the module holds {int(too_large['size']):,} bytes of source, more than the "
                f"{int(too_large['limit']):,} one module may hold (its syntax tree would not fit in the memory available)",
                path=Path(too_large["path"]),
                debug=text,
            ) from error
        lookup = LOOKUP_FAILED.match(text)
        if lookup is not None:
            raise CollectionStopped(
                f"could not locate module {lookup['spec']} (reached from {spec!r}){reason_of(text)}", debug=text
            ) from error
        parse_error = parse_core_parse_error(text)
        last_file = module_spec.last_found_origin() if "ParseError" in text else None
        if parse_error is not None and last_file is not None:
            raise SourceSyntaxError(
                Path(last_file), parse_error.kind, parse_error.message, parse_error.start, parse_error.end, debug=text
            ) from error
        where = f" (last file read: {last_file})" if last_file else ""
        raise ShakeError(f"collecting the modules reached from {spec!r} failed{where}{reason_of(text)}", debug=text) from error


# The core's text for a module of more source than the collector's max_module_bytes.
MODULE_TOO_LARGE = re.compile(
    r"module too large: (?P<size>\d+) bytes, more than (?P<limit>\d+): (?P<path>.*)", re.DOTALL
)
# The core's text when looking up a module raised: the module spec, then the exception.
LOOKUP_FAILED = re.compile(r"""locating module (?P<spec>'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*") failed: """)


def in_collection_order(source_modules, collection_order):
    """The modules in the order the collector reached them, any it did not list last.
    Counting in this order visits most modules after those that import them, so that
    what they define is mostly found referenced on the first visit rather than the next
    pass's; the names referenced in the end are the same in any order."""
    position = {name: index for index, name in reversed(list(enumerate(collection_order)))}
    return sorted(source_modules, key=lambda module: position.get(module[0], len(position)))


def count_references(
    core, source_modules, shaken_modules, seeds, import_aliases, safe_decorators, max_passes, progress=None
):
    """Count passes until the referenced names settle; returns (counter, passes).
    `start_counting` and then `count_passes`."""
    counter = start_counting(core, source_modules, seeds, import_aliases, safe_decorators)
    return counter, count_passes(counter, source_modules, shaken_modules, max_passes, progress)


def start_counting(core, source_modules, seeds, import_aliases, safe_decorators):
    """A counter for `count_passes` over `source_modules`, whose workers have begun
    reading and parsing the modules for the first pass: they go on while the caller
    does something else."""
    counter = core.ReferencesCounter(seeds, import_aliases, safe_decorators)
    counter.most_walks_per_visit = WALKS_PER_VISIT
    counter.partial_revisits = True
    # The core reads and parses the files on worker threads while it walks them. In the
    # first pass, which walks every module whole, they also find the names of their
    # statements and expressions; later passes walk little of each.
    counter.read_ahead_modules(list(source_modules))
    return counter


def count_passes(
    counter, source_modules, shaken_modules, max_passes, progress=None, unreached=frozenset(), between_passes=None
):
    """Count passes with `counter` (from `start_counting` on the same modules) until
    the referenced names settle; returns how many passes that took.

    The first pass visits every module, in the order given; each later one only the
    modules whose visit could go differently, as the counter tells from what their last
    visit read, in the same order. A
    module that the run does not rewrite (`shaken_modules` lacks it) stays as it is,
    so everything it reads and imports counts, whether anything references it or not.
    A module of `unreached` (no import reached it) that cannot be read or parsed is
    left out: it stays as it is, and cannot be imported here. After each pass,
    `between_passes()`, if given, may reach more modules: it gives the modules, those
    shaken and those unreached anew, and the names of the modules to visit as well."""
    to_visit = source_modules
    left_out = set()
    for pass_number in range(1, max_passes + 1):
        counter.reset_counter()
        if pass_number > 1:
            counter.read_ahead([path for _, path in to_visit])
        for done, (name, path) in enumerate(to_visit):
            if progress is not None:
                progress("count", done, len(to_visit), pass_number)
            visit = counter.visit_module if (name, path) in shaken_modules else counter.visit_whole_module
            try:
                run_on_module("counting references in", visit, name, path)
            except ShakeError:
                if (name, path) not in unreached:
                    raise
                left_out.add((name, path))
        to_revisit = set(counter.take_modules_to_revisit())
        if between_passes is not None:
            source_modules, shaken_modules, unreached, reached = between_passes()
            to_revisit |= reached
        if not to_revisit:
            return pass_number
        to_visit = [module for module in source_modules if module[0] in to_revisit and module not in left_out]
    raise ShakeError(f"the references did not settle after {max_passes} passes")


def drop_unreached_modules(report, delete):
    """Delete (with `delete`) the package's modules that no import reaches, as
    `files_to_drop` chooses them, then the folders left empty, up to the package's
    folder; report what is or would be saved. Only files in `report.files_not_reached`
    (inside the package's folders and the work tree) and the stubs beside them go."""
    # As texts: only a run that deletes them reports them as paths. Each unreached file
    # is measured once, here; the report lists them with these sizes.
    texts = [os.fspath(path) for path in report.files_not_reached]
    report.sizes_not_reached = [size_if_present(text) for text in texts]
    measured = {text: size for text, size in zip(texts, report.sizes_not_reached) if size is not None}
    sizes = {text: measured[text] if text in measured else os.stat(text).st_size for text in files_to_drop(texts)}
    report.bytes_not_reached = sum(sizes.values())
    if not delete:
        return
    dropped = tree_walk.sorted_paths_of_texts(sizes)
    for path in dropped:
        path.unlink()
        report.files_dropped.append(path)
        report.sizes_of_files_dropped[path] = sizes[str(path)]
    report.bytes_dropped = report.bytes_not_reached
    for folder in sorted({path.parent for path in dropped}, key=lambda folder: len(folder.parts), reverse=True):
        # An emptied folder of the package, then its emptied parents; the package's own
        # folder holds a reached "__init__.py" and stays.
        while (
            folder != report.work_root
            and is_inside(folder, report.work_root)
            and folder.is_dir()
            and not any(folder.iterdir())
        ):
            folder.rmdir()
            report.folders_dropped.append(folder)
            folder = folder.parent
    report.folders_dropped.sort()


def modules_to_drop(not_reached):
    """`files_to_drop` of the paths `not_reached`, sorted, as paths."""
    return tree_walk.sorted_paths_of_texts(files_to_drop([os.fspath(path) for path in not_reached]))


def files_to_drop(texts):
    """The files to delete for the unreached modules whose paths (".py" files, as texts)
    are `texts`, as a set of texts: each module and its ".pyi" stub. An unreached
    "__init__.py" goes only when nothing else stays in its folder: a folder that keeps
    data files, extension modules or reached modules stays a regular package."""
    # Compared as text: a folder is walked entry by entry.
    stubs = StubFinder()
    dropped = set()
    # The "__init__.py" of each unreached package, with its stub, by its folder.
    inits = {}
    for text in texts:
        folder, name = os.path.split(text)
        if name == "__init__.py":
            inits[folder] = stubs.with_stub(text)
        else:
            dropped.update(stubs.with_stub(text))
    # A package folder stays when a file below it stays that is neither a module
    # dropped above nor an unreached package's own "__init__.py": the latter stays only
    # when its own folder keeps another file, which then keeps every folder above too.
    # So each folder is marked once, from each staying file up, in one walk of each
    # topmost package folder (a walk of each folder would read deep trees many times).
    own_files = {file for files in inits.values() for file in files}
    keeping = set()
    for top in top_folders(inits):
        for entry in tree_walk.walk(top, CACHE_FOLDERS, real_paths=False):
            if not entry.is_file or entry.path in dropped or entry.path in own_files:
                continue
            # Up to the walk's top, or to a folder marked already (and so all above it).
            folder = os.path.dirname(entry.path)
            while folder not in keeping:
                keeping.add(folder)
                if folder == top:
                    break
                folder = os.path.dirname(folder)
    for folder, files in inits.items():
        if folder not in keeping:
            dropped.update(files)
    return dropped


def top_folders(folders):
    """The folders (texts) that lie below none of the others."""
    tops = []
    for folder in sorted(folders, key=len):
        if not any(folder.startswith(top.rstrip("/") + "/") for top in tops):
            tops.append(folder)
    return tops


class StubFinder:
    """The ".pyi" stub beside a module, for many modules: each folder is listed once, and
    only a stub the listing names is looked at (a stat of every module's stub, mostly
    missing, costs more)."""

    def __init__(self):
        self.listings = {}

    def with_stub(self, path):
        """[path, its stub] when the stub is a file, else [path]; paths as text."""
        folder, name = os.path.split(path)
        stub_name = os.path.splitext(name)[0] + ".pyi"
        listing = self.listings.get(folder)
        if listing is None:
            try:
                listing = self.listings[folder] = frozenset(os.listdir(folder or "."))
            except OSError:
                listing = self.listings[folder] = frozenset()
        stub = os.path.join(folder, stub_name)
        return [path, stub] if stub_name in listing and os.path.isfile(stub) else [path]


def start_removing(core, counter, known_modules, modules, options):
    """A remover for `remove_unreferenced` of `modules` by the counts of `counter`, writing
    them in the layout of `options`, whose workers have begun reading, parsing and
    rewriting them (nothing is written before `remove_unreferenced` asks for each module)."""
    remover = core.NodesRemover.from_counter(
        counter, known_modules, layout=options.layout, keep_line_numbers=options.keep_line_numbers
    )
    remover.read_ahead_modules(modules)
    return remover


def remove_unreferenced(remover, modules, report, progress=None):
    """Write each of `modules` rewritten (or delete it) with `remover`, from
    `start_removing` on the same modules, and report what changed."""
    # The core's workers read, parse and rewrite the modules ahead of this loop; each
    # call only writes (or deletes) its file.
    for done, (name, path) in enumerate(modules):
        if progress is not None:
            progress("remove", done, len(modules))
        bytes_before, removed_before = path.stat().st_size, remover.statements_removed
        regenerated_before, unchanged_before = len(remover.modules_regenerated), remover.modules_unchanged
        code_before = (remover.code_bytes_before, remover.code_bytes_after)
        run_on_module("removing unreferenced code from", remover.process_module, name, path)
        if remover.modules_unchanged != unchanged_before:
            # Nothing was cut from it: left byte for byte, and not among the files shaken.
            report.files_unchanged.append(path)
            continue
        report.bytes_before += bytes_before
        report.code_bytes_before += remover.code_bytes_before - code_before[0]
        report.code_bytes_after += remover.code_bytes_after - code_before[1]
        bytes_after = size_if_present(path)
        if bytes_after is not None:
            report.bytes_after += bytes_after
            report.files_rewritten.append(path)
        else:
            report.files_deleted.append(path)
            if not path.parent.exists():
                report.folders_removed.append(path.parent)
        report.file_changes[path] = FileChange(
            bytes_before, bytes_after or 0, remover.statements_removed - removed_before,
            len(remover.modules_regenerated) != regenerated_before,
        )
    report.statements_removed = remover.statements_removed


def size_if_present(path):
    """The size of the file at `path`, or None when there is none."""
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return None


def run_on_module(doing, method, name, path):
    """Call `method(name, path)`, turning the core's failures into a `ShakeError` that
    names the file."""
    fault_injection.step(f"{doing.split()[0]}:{name}")
    try:
        method(name, path)
    except OSError as error:
        reason = error.strerror or str(error)
        raise ShakeError(f"{doing} module {name!r} failed: {reason}", path=path) from error
    except BaseException as error:
        if not is_fatal_error(error):
            raise
        text = fatal_error_text(error)
        parse_error = parse_core_parse_error(text)
        if parse_error is not None:
            raise SourceSyntaxError(
                Path(path), parse_error.kind, parse_error.message, parse_error.start, parse_error.end, debug=text
            ) from error
        raise ShakeError(f"{doing} module {name!r} failed{reason_of(text)}", path=path, debug=text) from error


def reason_of(core_text):
    """": ImportError: ..." when a Python exception stopped the core; nothing otherwise,
    as the rest of the core's text is for its developers (shown with --debug)."""
    exception = python_exception_in(core_text)
    return f": {exception}" if exception else ""


def is_fatal_error(error):
    # The core's FatalError derives from BaseException so that it travels to the top
    # like SystemExit; it is recognised by name, as the core does not export the class.
    return type(error).__name__ == "FatalError" and not isinstance(error, Exception)


def fatal_error_text(error):
    return str(error.args[0]) if error.args else type(error).__name__
