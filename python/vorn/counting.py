"""Counting: a `ReferencesCounter` visits every collected Python source module, in
passes, until the referenced names settle.

A module that the run will not rewrite (an entry module, one outside the package, or a
file collected under several names) stays as it is, so all of it counts: everything it
reads and every name it imports. The first pass visits every module; each later one
only the modules whose last visit read something that has changed since, as
`ReferencesCounter.take_modules_to_revisit` tells; counting ends when there are none."""

from vorn.core_calls import run_on_module
from vorn.errors import ShakeError


# A module whose own walk changed what it read is walked again at once, up to this many
# times in all, instead of in the next pass: walking costs less than reading and parsing.
WALKS_PER_VISIT = 4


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
