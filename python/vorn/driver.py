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

1. Collecting (`vorn.collecting`). A `FileCollector` walks the imports from every entry module and from
   the packages above every module it reaches: importing pkg.sub.mod runs
   pkg/__init__.py and pkg/sub/__init__.py, so their code is in use as well.
2. Counting (`vorn.counting`). A `ReferencesCounter` visits every collected Python source module, in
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
3. Removing (`vorn.removing`). A `NodesRemover` built from the final counts, with every collected module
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
and with `ShakeOptions.drop_unreached` they are deleted (`vorn.dropping`).
Last, each `*.dist-info` of the tree is made true again (`vorn.distributions`): RECORDs
rewritten, entry points that no longer load dropped, and with `drop_unreached` the
distributions nothing reaches dropped whole. What the run did is its `ShakeReport`
(`vorn.shake_report`).
"""

import os
import time
from collections.abc import Callable
from contextlib import contextmanager
from pathlib import Path

from vorn import fault_injection
from vorn.archives.output_archive import output_archive
from vorn.collecting import collect_files, collect_files_and_listing, collect_from  # noqa: F401 (re-exported)
from vorn.collecting import in_collection_order, source_modules_of  # noqa: F401 (re-exported)
from vorn.common import module_spec
from vorn.counting import WALKS_PER_VISIT, count_passes, count_references, start_counting  # noqa: F401 (re-exported)
from vorn.errors import (  # noqa: F401 (re-exported)
    EXIT_BAD_INPUT,
    EXIT_FAILED,
    EXIT_OK,
    EXIT_SIGNAL_BASE,
    CollectionStopped,
    ShakeError,
    SourceSyntaxError,
)
from vorn.distributions.entry_points import plugin_entry_points
from vorn.distributions.environment import find_distributions
from vorn.distributions.metadata_update import files_to_hash_in_copy, read_environment, update_distributions
from vorn.dropping import drop_unreached_modules, modules_to_drop  # noqa: F401 (re-exported)
from vorn.entry_scripts import entries_and_roots
from vorn.in_place import ApplyError
from vorn.interrupts import Interrupted, noted, stop_if_interrupted
from vorn.module_size_limit import default_max_module_bytes
from vorn.option_names import modules_to_reach, unknown_option_names
from vorn.package_selection import as_selection, is_in_package, select_packages  # noqa: F401 (re-exported)
from vorn.reach import ReachRounds
from vorn.removing import strip_left_whole, remove_unreferenced, start_removing
from vorn.run_target import RunTarget
from vorn.safe_decorators import DEFAULT_SAFE_DECORATORS
from vorn.shake_report import FileChange, ShakeReport, UnresolvedImport, move_report  # noqa: F401 (re-exported)
from vorn.strip_options import StripPlan
from vorn.vendored_aliases import expand_aliases
from vorn.work_tree import WorkTreeError, check_input_root, hold_folders, prepare_work_tree

DEFAULT_MAX_PASSES = 100
DEFAULT_TRACE_TIMEOUT = 600  # seconds

CORE_CLASSES = ("FileCollector", "ReferencesCounter", "NodesRemover")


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
        strip=(),
        dry_run=False,
        packages=None,
        all_packages=False,
        entry_points=None,
        main=None,
        before_copy=None,
        max_module_bytes=None,
        target=None,
        on_counted=None,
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
        self.strip: tuple = tuple(strip)  # parts of vorn.strip_options.PARTS to strip from the shaken modules
        self.dry_run: bool = dry_run  # shake a temporary copy and never put it into place
        # Called with the input folder once the run holds its folders (and has repaired what
        # a killed run left), before the copy: what the input was like is taken here.
        self.before_copy: Callable[[Path], None] | None = before_copy
        # The most bytes of source one module may hold (default: from the memory available).
        self.max_module_bytes: int | None = max_module_bytes
        self.target: RunTarget = target or RunTarget()  # where the program is to run (vorn.run_target)
        # Called once counting is done with the counter (which then notes each name's first
        # reason), the work tree, the names given a count and the modules to rewrite
        # (`vorn.why.WhyRequest`).
        self.on_counted: Callable | None = on_counted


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
        # Read once: the work tree's are these, moved into it.
        distributions = find_distributions(input_root, with_unlisted=False)
        package = select_packages(
            input_root, entry_modules, options.packages, options.all_packages, options.keep, options.entry_points,
            options.main, distributions,
        )
        if options.before_copy is not None:
            options.before_copy(input_root)
        core = load_core() if core is None else core
        # Before anything is written: a command that fails leaves nothing behind.
        traced = run_trace(options, input_root, package)
        # The files whose RECORD rows are checked are hashed as they are copied.
        copied_hashes = files_to_hash_in_copy(distributions)
        with timed(seconds, "copy", options.progress):
            work_tree = prepare_work_tree(
                input_root,
                None if archive else options.output_root,
                force=options.force,
                in_place=options.in_place,
                dry_run=options.dry_run or archive is not None,
                held=held,
                hashes=copied_hashes,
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
        report = shake_work_tree(
            core, work_tree.root, package, entry_modules, options, traced, distributions, copied_hashes
        )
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


def shake_work_tree(
    core, work_root, package, entry_modules, options, traced=(), distributions=None, copied_hashes=None
):
    """Shake the tree at `work_root`: the packages that `package` (a `PackageSelection`
    or one name) selects; each *.dist-info made true again (`vorn.distributions`).
    `distributions` are those of the input, read without their unlisted files (read
    here when not given), `copied_hashes` the hashes the copy took of their files."""
    packages = as_selection(package)
    report = ShakeReport(work_root=work_root, packages=packages.names)
    report.package_selection = packages.how
    # Before anything changes; in place, the input keeps its bytecode caches.
    environment = read_environment(
        work_root, Path(options.input_root).resolve() if options.in_place else None, distributions, copied_hashes
    )
    import_aliases = expand_aliases(options.import_aliases)
    keep = options.keep if packages.keep is None else packages.keep

    # A traced module is collected like an entry module; its module-level code counts as
    # an entry module's, but it is rewritten unless nothing else reaches it.
    report.traced_modules = [name for name in traced if name not in entry_modules]
    report.warnings = unknown_option_names(keep, options.safe_decorators, options.import_aliases)
    with timed(report.seconds, "collect", options.progress):
        # The modules holding the names to keep, and those that entry points name, are
        # reached as entries are.
        shaken_names = packages.trace_prefixes(work_root)
        entry_points = plugin_entry_points(environment, shaken_names)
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
            # A trace that imported nothing of the packages (a command that never ran the
            # program) says nothing of which candidates the program needs: all stay.
            bounded_by_trace=options.drop_unreached and bool(traced),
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
    counter.notes_kept_reasons = options.on_counted is not None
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
    if options.on_counted is not None:
        from vorn.why import Seeds

        entry_names = [name for _, name in entry_points]
        seeds = Seeds(entry_modules, report.traced_modules, keep, entry_names, reached.extension_names)
        options.on_counted(counter, work_root, seeds, reached.to_shake)
    reached.fill_report(report)
    known_modules, to_shake, collected = reached.known_modules, reached.to_shake, reached.collected

    report.strip = StripPlan(options.strip, counter, work_root)
    remover = start_removing(core, counter, known_modules, to_shake, options, report.strip)
    with timed(report.seconds, "remove", options.progress):
        remove_unreferenced(remover, to_shake, report, options.progress)
        if report.strip.parts:
            strip_left_whole(remover, reached.modules_left_whole(), report)
    # The counts are done with. They are freed here: freeing them holds the interpreter
    # lock on any thread, so a thread of their own would only add the switching.
    del remover, counter
    drop_unreached_modules(report, delete=options.drop_unreached)
    report.distributions = update_distributions(
        environment, report, collected, packages.may_drop, options.drop_unreached
    )
    return report


