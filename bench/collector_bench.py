"""File collection against the standard library's modulefinder, run by hand.

    .venv/bin/python bench/collector_bench.py [PACKAGE] [ROUNDS] [--string-modules]

Both start from the package's top module (default: networkx, installed by
requirements/dev.txt) on a root that holds the installed package alone, so that both
search the same single folder: the collector never follows the standard library, and
modulefinder cannot find it there, so neither walks it. Each round times, side by side:

- collector: `FileCollector._process_module` with the real host finder
  (vorn.common.module_spec.find_module_path), the whole collection as the driver runs it:
  the roots configured first, which leaves the finder's caches empty, and the collected
  files read at the end;
- modulefinder: `ModuleFinder(path=[root]).import_hook(package)`;
- host lookups: the same sequence of `find_module_path` calls alone, replayed from empty
  caches;
- collector, instant host: the collection again with the host's answers taken from a
  table, which leaves the core's own work (reading, parsing, walking).

Medians of the rounds are printed with the ratios against modulefinder. With
``--string-modules`` the collector also follows string literals naming modules of the
package, as a shake does by default.
"""

import modulefinder
import os
import statistics
import sys
import tempfile
import time
import types
from pathlib import Path

from _vorn_rs import FileCollector
from vorn.common import module_spec


def package_root(package, folder):
    module = __import__(package)
    (Path(folder) / package).symlink_to(Path(module.__file__).parent, target_is_directory=True)
    return folder


STRING_MODULES = "--string-modules" in sys.argv[1:]


def collect(package):
    collector = FileCollector(package, {})
    if STRING_MODULES:
        collector.collect_string_modules = True
    collector._process_module(package)
    return collector.collected_files


def recorded_host_answers(package):
    """The specs the collector asks for, in order, and the host's answer to each."""
    find = module_spec.find_module_path
    calls, answers = [], {}

    def recording(spec):
        found = find(spec)
        calls.append(spec)
        answers[spec] = found and types.SimpleNamespace(origin=found.origin, name=found.name)
        return found

    module_spec.find_module_path = recording
    try:
        collect(package)
    finally:
        module_spec.find_module_path = find
    return calls, answers


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--string-modules"]
    package = arguments[0] if arguments else "networkx"
    rounds = int(arguments[1]) if len(arguments) > 1 else 5
    with tempfile.TemporaryDirectory() as folder:
        root = package_root(package, folder)
        module_spec.configure_roots([root])
        calls, answers = recorded_host_answers(package)
        find = module_spec.find_module_path

        def collect_as_the_driver_does():
            module_spec.configure_roots([root])
            return collect(package)

        def replay_host():
            module_spec.configure_roots([root])
            for spec in calls:
                find(spec)

        def collect_with_instant_host():
            module_spec.find_module_path = answers.get
            try:
                return collect(package)
            finally:
                module_spec.find_module_path = find

        def run_modulefinder():
            finder = modulefinder.ModuleFinder(path=[root])
            finder.import_hook(package)
            return finder.modules

        times = {"collector": [], "modulefinder": [], "host lookups": [], "collector, instant host": []}
        for _ in range(rounds):
            seconds, collected = timed(collect_as_the_driver_does)
            times["collector"].append(seconds)
            seconds, found = timed(run_modulefinder)
            times["modulefinder"].append(seconds)
            times["host lookups"].append(timed(replay_host)[0])
            times["collector, instant host"].append(timed(collect_with_instant_host)[0])

    ours = {name for name, _ in collected}
    theirs = {name for name in found if name == package or name.startswith(package + ".")}
    source_bytes = sum(len(text.encode()) for text in collected.values() if text is not None)
    print(f"{package}: {len(ours)} modules collected ({source_bytes / 1e6:.1f} MB of source), "
          f"{len(theirs)} found by modulefinder, {len(theirs - ours)} of them not collected; "
          f"{len(calls)} host lookups; {rounds} rounds")
    reference = statistics.median(times["modulefinder"])
    for name, samples in times.items():
        median = statistics.median(samples)
        print(f"  {name:24} {median * 1000:9.1f} ms   modulefinder / this: {reference / median:6.1f}x")


if __name__ == "__main__":
    main()
