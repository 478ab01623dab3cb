"""Parsing speed: our parser against CPython's ast.parse over the same sources, in one run.

    python bench/parse_bench.py [--rounds N] [DIR ...]

The corpus (default: this interpreter's standard library) is every .py file that is UTF-8
and that ast.parse accepts. Both sides read it into memory first and time only parsing:
ours through `vorn-syntax bench-parse` (no process launch per file, no output), CPython's
here. Rounds alternate between the two sides. Prints the median MB/s of each, the median
of the rounds' ratios, and the heap our parse of the largest file holds (at its peak, and
for the tree alone) as a multiple of the file's size.
"""

import argparse
import ast
import json
import statistics
import subprocess
import sys
import sysconfig
import time
import warnings

from syntax_bench_support import find_tool, load_corpus


def time_cpython(sources):
    """Seconds of one round of ast.parse over every source."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        start = time.perf_counter()
        for data in sources:
            ast.parse(data)
        return time.perf_counter() - start


def time_ours(paths):
    """vorn-syntax bench-parse's report (seconds and heap figures) of a warm-up round and a
    timed one: a fresh process would otherwise pay for its first memory in the timing,
    which CPython, already running, does not."""
    result = subprocess.run([find_tool(), "bench-parse", "2"], input=paths.encode(), capture_output=True, check=True)
    return json.loads(result.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("roots", nargs="*", default=[sysconfig.get_paths()["stdlib"]])
    args = parser.parse_args()

    files = load_corpus(args.roots)
    sources = [data for _, data in files]
    total = sum(len(data) for data in sources)
    megabytes = total / 1e6
    print(f"corpus: {len(files)} files, {megabytes:.1f} MB")

    paths = "\n".join(str(path) for path, _ in files) + "\n"
    # Rounds alternate between the two sides, so that a change in the machine's load
    # during the run weighs on both alike; the ratio is the median of the rounds' ratios.
    ours_seconds, theirs_seconds = [], []
    for _ in range(args.rounds):
        ours = time_ours(paths)
        if ours["bytes"] != total:
            sys.exit("vorn-syntax read other bytes than this script")
        if ours["failures"]:
            print(f"warning: our parser rejected {ours['failures']} files that CPython accepts")
        ours_seconds.append(ours["seconds"][-1])
        theirs_seconds.append(time_cpython(sources))

    ours_rate = megabytes / statistics.median(ours_seconds)
    theirs_rate = megabytes / statistics.median(theirs_seconds)
    ratio = statistics.median(theirs / ours for ours, theirs in zip(ours_seconds, theirs_seconds))
    print(f"vorn parse_module: {ours_rate:8.1f} MB/s  (median of {args.rounds})")
    print(f"CPython ast.parse: {theirs_rate:8.1f} MB/s  (median of {args.rounds})")
    print(f"ratio:             {ratio:8.1f}x  (median of the rounds' ratios; target >= 25x)")
    print(f"largest file: {ours['largest_file_bytes'] / 1e3:.0f} kB; heap at the peak of its parse "
          f"{ours['largest_peak_ratio']:.1f}x its size, tree alone {ours['largest_tree_ratio']:.1f}x (target < 20x)")


if __name__ == "__main__":
    main()
