"""Parsing speed: our parser against CPython's ast.parse over the same sources, in one run.

    python bench/parse_bench.py [--rounds N] [DIR ...]

The corpus (default: this interpreter's standard library) is every .py file that is UTF-8
and that ast.parse accepts. Both sides read it into memory first and time only parsing:
ours through `vorn-syntax bench-parse` (no process launch per file, no output), CPython's
here. Prints the median MB/s of each, their ratio, and the heap our parse of the largest
file holds (at its peak, and for the tree alone) as a multiple of the file's size.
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


def time_cpython(sources, rounds):
    times = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for _ in range(rounds):
            start = time.perf_counter()
            for data in sources:
                ast.parse(data)
            times.append(time.perf_counter() - start)
    return times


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
    result = subprocess.run([find_tool(), "bench-parse", str(args.rounds)], input=paths.encode(),
                            capture_output=True, check=True)
    ours = json.loads(result.stdout)
    if ours["bytes"] != total:
        sys.exit("vorn-syntax read other bytes than this script")
    if ours["failures"]:
        print(f"warning: our parser rejected {ours['failures']} files that CPython accepts")

    theirs = time_cpython(sources, args.rounds)
    ours_rate = megabytes / statistics.median(ours["seconds"])
    theirs_rate = megabytes / statistics.median(theirs)
    print(f"vorn parse_module: {ours_rate:8.1f} MB/s  (median of {args.rounds})")
    print(f"CPython ast.parse: {theirs_rate:8.1f} MB/s  (median of {args.rounds})")
    print(f"ratio:             {ours_rate / theirs_rate:8.1f}x  (target >= 25x)")
    print(f"largest file: {ours['largest_file_bytes'] / 1e3:.0f} kB; heap at the peak of its parse "
          f"{ours['largest_peak_ratio']:.1f}x its size, tree alone {ours['largest_tree_ratio']:.1f}x (target < 20x)")


if __name__ == "__main__":
    main()
