"""Counting that visits again only the modules the counter lists, and walks a module again
at once when its own walk changed what it read, ends with the same referenced and known
names as plain passes that visit every module until one leaves the referenced names as
they were, whatever the order of the visits. Compared on real packages installed in .venv (requirements/dev.txt), from
the modules that the run collects for a program importing the package.
"""

import importlib.util
from pathlib import Path

import pytest

from _vorn_rs import ReferencesCounter
from vorn import driver
from vorn.common import module_spec

# (package, entry modules, ...)
PROGRAMS = [
    ("toolz", ["toolz"]),
    ("jinja2", ["jinja2"]),
    ("docutils", ["docutils.core", "docutils.parsers.rst", "docutils.writers.html5_polyglot"]),
    ("pygments", ["pygments.lexers.python", "pygments.formatters.html"]),
    ("networkx", ["networkx"]),
]


def collected_modules(package, entries):
    spec = importlib.util.find_spec(package)
    if spec is None or not spec.submodule_search_locations:
        pytest.skip(f"{package} is not installed (scripts/setup installs it from requirements/dev.txt)")
    root = Path(next(iter(spec.submodule_search_locations))).parent
    saved = module_spec.configured_roots()
    module_spec.configure_roots([root])
    try:
        collector, _ = driver.collect_files(__import__("_vorn_rs"), package, {}, entries)
        files = collector.collected_files
        collection_order = collector.collection_order
    finally:
        module_spec.configure_roots(saved)
    modules = sorted((name, Path(path)) for (name, path), text in files.items() if text is not None)
    assert sorted(collection_order) == sorted(name for name, _ in files)
    shaken = {(name, path) for name, path in modules if driver.is_in_package(name, package) and name not in entries}
    return modules, shaken, collection_order


def count_in_plain_passes(modules, shaken, seeds):
    counter = ReferencesCounter(seeds, {}, set())
    referenced_before = counter.referenced_names_count
    for pass_number in range(1, 101):
        counter.reset_counter()
        for name, path in modules:
            (counter.visit_module if (name, path) in shaken else counter.visit_whole_module)(name, path)
        if counter.referenced_names_count == referenced_before and pass_number > 1:
            return counter, pass_number
        referenced_before = counter.referenced_names_count
    raise AssertionError("plain passes did not settle")


def names(counter):
    counts = counter.references_counts
    return {name for name, count in counts.items() if count}, set(counts)


# The orders in which the revisiting counter visits the modules: the driver's (the
# collector's), by name, and the collector's reversed, which visits most modules before
# those that import them.
ORDERS = {
    "collection": lambda modules, order: driver.in_collection_order(modules, order),
    "name": lambda modules, order: modules,
    "reversed": lambda modules, order: driver.in_collection_order(modules, order)[::-1],
}


@pytest.mark.parametrize("order", ORDERS)
@pytest.mark.parametrize("package, entries", PROGRAMS, ids=[package for package, _ in PROGRAMS])
def test_revisiting_counts_as_plain_passes_do(package, entries, order):
    modules, shaken, collection_order = collected_modules(package, entries)
    seeds = dict.fromkeys(entries, 1)
    plain, plain_passes = count_in_plain_passes(modules, shaken, seeds)
    revisiting, passes = driver.count_references(
        __import__("_vorn_rs"),
        ORDERS[order](modules, collection_order),
        shaken,
        seeds,
        {},
        set(),
        driver.DEFAULT_MAX_PASSES,
    )
    referenced, known = names(revisiting)
    plain_referenced, plain_known = names(plain)
    assert referenced == plain_referenced
    assert known == plain_known
    # Star imports pass references down a chain of star-importing packages one level a
    # visit, as the names that each level binds become known; plain passes, which stop
    # once the referenced names stay as they were, may find the last of them a pass
    # earlier (networkx, in collection order).
    if order != "reversed":
        assert passes <= plain_passes + 1


def counts_in_driver_passes(modules, shaken, seeds, read_ahead):
    """The counts after passes as the driver makes them, each pass's modules read ahead
    by `read_ahead(counter, modules)`."""
    counter = ReferencesCounter(seeds, {}, set())
    counter.most_walks_per_visit = driver.WALKS_PER_VISIT
    counter.partial_revisits = True
    to_visit = modules
    while to_visit:
        counter.reset_counter()
        read_ahead(counter, to_visit)
        for name, path in to_visit:
            (counter.visit_module if (name, path) in shaken else counter.visit_whole_module)(name, path)
        to_revisit = set(counter.take_modules_to_revisit())
        to_visit = [(name, path) for name, path in modules if name in to_revisit]
    return counter.references_counts


@pytest.mark.parametrize("package, entries", PROGRAMS, ids=[package for package, _ in PROGRAMS])
def test_names_found_ahead_count_exactly_as_names_found_in_the_walk(package, entries):
    modules, shaken, collection_order = collected_modules(package, entries)
    modules = driver.in_collection_order(modules, collection_order)
    seeds = dict.fromkeys(entries, 1)
    found_ahead = counts_in_driver_passes(modules, shaken, seeds, lambda counter, modules: counter.read_ahead_modules(modules))
    found_in_walk = counts_in_driver_passes(
        modules, shaken, seeds, lambda counter, modules: counter.read_ahead([path for _, path in modules])
    )
    assert found_ahead == found_in_walk
