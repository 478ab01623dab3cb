"""Regeneration speed: our parse + generate against CPython's ast.parse + ast.unparse over
the same sources, in one run.

    python bench/regen_bench.py [--rounds N] [DIR ...]

The corpus (default: this interpreter's standard library) is every .py file that is UTF-8
and that ast.parse accepts. Both sides read it into memory first and time only parsing and
printing back: ours through `vorn-syntax bench-regen` (no process launch per file, no
output), CPython's here. Prints the median MB/s of each (megabytes of input per second)
and their ratio, by wall-clock time and by processor time of the process (the steadier
figure when other work shares the machine).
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

# ast.unparse recurses once per nesting level; the corpus holds long operator chains.
sys.setrecursionlimit(20_000)


def time_cpython(sources, rounds):
    """Wall-clock and processor seconds of each round."""
    wall, cpu = [], []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for _ in range(rounds):
            start, cpu_start = time.perf_counter(), time.process_time()
            for data in sources:
                ast.unparse(ast.parse(data))
            wall.append(time.perf_counter() - start)
            cpu.append(time.process_time() - cpu_start)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpython-rounds", type=int, default=3,
                        help="rounds of ast.parse + ast.unparse (slow: about a minute each)")
    parser.add_argument("roots", nargs="*", default=[sysconfig.get_paths()["stdlib"]])
    args = parser.parse_args()

    files = load_corpus(args.roots)
    sources = [data for _, data in files]
    total = sum(len(data) for data in sources)
    megabytes = total / 1e6
    print(f"corpus: {len(files)} files, {megabytes:.1f} MB")

    paths = "\n".join(str(path) for path, _ in files) + "\n"
    result = subprocess.run([find_tool(), "bench-regen", str(args.rounds)], input=paths.encode(),
                            capture_output=True, check=True)
    ours = json.loads(result.stdout)
    if ours["bytes"] != total:
        sys.exit("vorn-syntax read other bytes than this script")
    if ours["failures"]:
        print(f"warning: our parser rejected {ours['failures']} files that CPython accepts")

    theirs_wall, theirs_cpu = time_cpython(sources, args.cpython_rounds)
    for clock, ours_seconds, theirs_seconds in (("wall-clock", ours["seconds"], theirs_wall),
                                                ("processor", ours["cpu_seconds"], theirs_cpu)):
        ours_rate = megabytes / statistics.median(ours_seconds)
        theirs_rate = megabytes / statistics.median(theirs_seconds)
        print(f"{clock} time:")
        print(f"  vorn parse + generate_source: {ours_rate:8.1f} MB/s  (median of {args.rounds})")
        print(f"  CPython ast.parse + unparse:  {theirs_rate:8.1f} MB/s  (median of {args.cpython_rounds})")
        print(f"  ratio:                        {ours_rate / theirs_rate:8.1f}x  (target >= 25x)")


if __name__ == "__main__":
    main()
