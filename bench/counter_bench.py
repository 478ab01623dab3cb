"""Counting passes over the interpreter's standard library, against parsing alone.

Run by hand from the repository root, after scripts/setup:

    .venv/bin/python bench/counter_bench.py [--lib DIR] [--rounds N] [--max-passes N]

The standard library is treated as one package: every .py file is a module whose spec
follows from its path (json/decoder.py is json.decoder, json/__init__.py is json), and
every module spec starts with count 1. Passes (reset_counter, then visit_module for
every module) run as the driver runs them: until a pass leaves the set of referenced names
(count above 0) unchanged. A module that star-imports its own package makes known one
level of deeper names in every pass, so the count of new names alone never settles. For each pass the script prints
its time against the time our parser takes over the same files, measured again right
before the pass (vorn-syntax bench-parse, after a warm-up round, files read into memory
first), and the ratio of the counting part (pass time minus parse time) to the parse time.
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sysconfig
import time

from _vorn_rs import ReferencesCounter
from syntax_bench_support import find_tool


def module_spec_of(lib, path):
    parts = list(path.relative_to(lib).with_suffix("").parts)
    if parts[-1] == "__init__" and len(parts) > 1:
        parts.pop()
    return ".".join(parts)


def corpus(lib):
    """(module spec, path) for every .py file that is UTF-8 text, site-packages left out."""
    modules = []
    for path in sorted(lib.rglob("*.py")):
        if "site-packages" in path.parts:
            continue
        try:
            path.read_bytes().decode("utf-8")
        except (UnicodeDecodeError, OSError):
            continue
        modules.append((module_spec_of(lib, path), path))
    return modules


def drop_unparsable(modules):
    """Our parser stops the counter on a syntax error (the library's test data has some)."""
    kept = []
    counter = ReferencesCounter({}, {}, set())
    for spec, path in modules:
        try:
            counter.visit_module(spec, path)
        except BaseException as error:  # FatalError derives from BaseException
            if type(error).__name__ != "FatalError":
                raise
            continue
        kept.append((spec, path))
    return kept


def parse_seconds(modules, rounds):
    tool = find_tool()
    paths = "".join(f"{path}\n" for _, path in modules)
    result = subprocess.run([tool, "bench-parse", str(rounds)], input=paths, capture_output=True, text=True, check=True)
    report = json.loads(result.stdout)
    if report["failures"]:
        print(f"note: {report['failures']} files did not parse in bench-parse")
    return statistics.median(report["seconds"]), report


def main():
    default_lib = pathlib.Path(sysconfig.get_paths()["stdlib"])
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lib", type=pathlib.Path, default=default_lib)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--max-passes", type=int, default=40)
    args = parser.parse_args()

    modules = drop_unparsable(corpus(args.lib))
    total_bytes = sum(path.stat().st_size for _, path in modules)
    print(f"corpus: {len(modules)} modules, {total_bytes / 1e6:.1f} MB from {args.lib}")

    parse, report = parse_seconds(modules, args.rounds)
    print(f"parse (vorn-syntax bench-parse, median of {args.rounds}): {parse:.3f} s")

    counter = ReferencesCounter({spec: 1 for spec, _ in modules}, {}, set())
    print(f"{'pass':>4} {'new names':>10} {'referenced':>10} {'parse s':>8} {'pass s':>8} {'count s':>8} {'count/parse':>11}")
    referenced_before = None
    for number in range(1, args.max_passes + 1):
        # The parse time again right before each pass (after a warm-up round), so that a
        # change in the machine's load during the run weighs on both figures alike.
        parse = min(parse_seconds(modules, 2)[1]["seconds"])
        counter.reset_counter()
        start = time.perf_counter()
        for spec, path in modules:
            counter.visit_module(spec, path)
        elapsed = time.perf_counter() - start
        counting = elapsed - parse
        referenced = {name for name, count in counter.references_counts.items() if count}
        print(f"{number:>4} {counter.new_references_count:>10} {len(referenced):>10} {parse:>8.3f} {elapsed:>8.3f} {counting:>8.3f} {counting / parse:>11.2f}")
        if referenced == referenced_before:
            break
        referenced_before = referenced
    counts = counter.references_counts
    print(f"names: {len(counts)}, with references: {sum(1 for c in counts.values() if c)}")


if __name__ == "__main__":
    main()
