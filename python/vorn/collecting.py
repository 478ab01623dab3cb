"""Collecting: the files a program reaches, from its entry modules and the packages
above every module reached, with the core's `FileCollector`; and the collector's
listing in the forms counting and the rounds of `vorn.reach` take.

Importing pkg.sub.mod runs pkg/__init__.py and pkg/sub/__init__.py first, so the
parent packages of every module collected are collected too. A module the host fails
to locate stops the collection: it must not pass for one that is not there."""

from pathlib import Path

from vorn import fault_injection
from vorn.core_calls import PARSE_ERROR_KINDS, fatal_error_text, is_fatal_error, reason_of, syntax_error_of
from vorn.errors import CollectionStopped, ShakeError
from vorn.run_target import RunTarget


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
    bounded_by_trace=False,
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
    if bounded_by_trace:
        # A module that only computed imports or strings reach is walked only when the
        # trace imported it (`vorn.reach`).
        collector.bound_candidates_by_trace = True
        collector.traced_modules = set(traced_modules)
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
        text = fatal_error_text(error)
        if error.kind == "module_too_large":
            raise CollectionStopped(
                f"the module holds {error.size:,} bytes of source, more than the "
                f"{collector.max_module_bytes:,} one module may hold (its syntax tree would not fit in the memory available)",
                path=Path(error.path),
                debug=text,
            ) from error
        if error.kind == "lookup_failed":
            raise CollectionStopped(
                f"could not locate module {error.module!r} (reached from {spec!r}){reason_of(error)}", debug=text
            ) from error
        if error.kind in PARSE_ERROR_KINDS:
            raise syntax_error_of(error, Path(error.path)) from error
        raise ShakeError(f"collecting the modules reached from {spec!r} failed{reason_of(error)}", debug=text) from error


def in_collection_order(source_modules, collection_order):
    """The modules in the order the collector reached them, any it did not list last.
    Counting in this order visits most modules after those that import them, so that
    what they define is mostly found referenced on the first visit rather than the next
    pass's; the names referenced in the end are the same in any order."""
    position = {name: index for index, name in reversed(list(enumerate(collection_order)))}
    return sorted(source_modules, key=lambda module: position.get(module[0], len(position)))
