"""A whole shake of a large package against the tools a user would otherwise run, in one run.

    .venv/bin/python bench/shake_bench.py [--rounds N]

The package and the tools are pinned in requirements/bench.txt and installed into
build/bench/ (on the first run). The program is a few lines using the package
(`PROGRAM` below). Each round times, as separate processes:

- `vorn shake` of the package for the program, into a fresh output folder, in each
  layout (`--layout preserve`, the default, and `--layout regenerate`);
- the standard library's `modulefinder` on the same program (it only finds the modules
  the program reaches);
- the dead-code finder vulture over the whole package (it only reports);
- `vorn shake --all-packages` of the whole environment the pins were installed into
  (`pip install --target`, with every *.dist-info; about 5,000 modules, most of them in
  packages the program does not reach), for the same program: every package it reaches
  shaken in one run, with the RECORDs rewritten.

Prints the median seconds of each, the ratios of the two references to vorn, vorn's
peak memory (maximum resident set) against the size of the source it reached, and
whether the shaken program prints what the original prints.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
BENCH = REPOSITORY / "build" / "bench"
PACKAGE = "sympy"
PROGRAM = """\
from sympy import symbols, integrate, sin, simplify, solve, diff
x = symbols("x")
print(integrate(sin(x) * x, x))
print(simplify((x**2 - 1) / (x - 1)))
print(solve(x**2 - 4, x))
print(diff(sin(x) ** 2, x))
"""
VORN = [sys.executable, "-m", "vorn"]


def install():
    """The pinned packages in build/bench/packages, and an input folder holding the
    package, what it imports, and the program."""
    packages = BENCH / "packages"
    requirements = (REPOSITORY / "requirements" / "bench.txt").read_text()
    stamp = BENCH / "packages.requirements"
    if not (packages / PACKAGE).is_dir() or not stamp.exists() or stamp.read_text() != requirements:
        shutil.rmtree(packages, ignore_errors=True)
        subprocess.run(
            [sys.executable, "-m", "pip", "install", "-q", "--no-deps", "--target", str(packages),
             "-r", str(REPOSITORY / "requirements" / "bench.txt")],
            check=True,
        )
        stamp.write_text(requirements)
    input_root = BENCH / "input"
    if not (input_root / PACKAGE).is_dir():
        shutil.rmtree(input_root, ignore_errors=True)
        for name in (PACKAGE, "mpmath"):
            shutil.copytree(packages / name, input_root / name, ignore=shutil.ignore_patterns("__pycache__"))
    (input_root / "bench_program.py").write_text(PROGRAM)
    return packages, input_root


def run_timed(command, **kwargs):
    """(seconds, peak resident kilobytes) of the command, which must succeed."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors, **kwargs)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        exit_code = os.waitstatus_to_exitcode(status)
        # vulture exits with 3 when it found dead code, which it always does here.
        if exit_code not in (0, 3):
            errors.seek(0)
            raise SystemExit(f"{command[:4]} failed ({exit_code}):\n{errors.read().decode(errors='replace')[-3000:]}")
    return seconds, usage.ru_maxrss


def modulefinder_command(input_root):
    script = (
        "import modulefinder, sys\n"
        f"finder = modulefinder.ModuleFinder(path=[{str(input_root)!r}] + sys.path)\n"
        f"finder.run_script({str(input_root / 'bench_program.py')!r})\n"
    )
    return [sys.executable, "-c", script]


def program_output(root):
    result = subprocess.run(
        [sys.executable, "-B", "bench_program.py"], cwd=root, capture_output=True, text=True, env={"PATH": os.environ["PATH"]}
    )
    return result.returncode, result.stdout


def reached_source_bytes(output_root):
    """The size of the Python source that the shake reached, from its JSON report."""
    import json

    report = json.loads((output_root.parent / "bench-report.json").read_text())
    return sum(entry["bytes_before"] for entry in report["files"] if entry["state"] != "not_reached")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    packages, input_root = install()
    output_root = BENCH / "output"
    # vulture stops with a RecursionError on this package under the default limit.
    vulture = [
        sys.executable, "-c", "import sys; sys.setrecursionlimit(100000); from vulture.core import main; "
        "sys.argv[1:] = [sys.argv[1]]; main()", str(input_root / PACKAGE),
    ]
    vulture_env = {**os.environ, "PYTHONPATH": str(packages)}
    # The whole environment as pip installed it, with the program beside it.
    (packages / "bench_program.py").write_text(PROGRAM)
    environment_output = BENCH / "environment-output"
    times = {"vorn": [], "vorn regenerate": [], "modulefinder": [], "vulture": [], "vorn environment": []}
    peak_kilobytes = 0
    for _ in range(args.rounds):
        shutil.rmtree(output_root, ignore_errors=True)
        seconds, peak = run_timed(
            [*VORN, "shake", str(input_root), "bench_program", "--package", PACKAGE, "--output", str(output_root),
             "-q", "--report", str(BENCH / "bench-report.json")]
        )
        times["vorn"].append(seconds)
        peak_kilobytes = max(peak_kilobytes, peak)
        regenerated_root = BENCH / "output-regenerate"
        shutil.rmtree(regenerated_root, ignore_errors=True)
        times["vorn regenerate"].append(run_timed(
            [*VORN, "shake", str(input_root), "bench_program", "--package", PACKAGE, "--output", str(regenerated_root),
             "-q", "--layout", "regenerate"]
        )[0])
        times["modulefinder"].append(run_timed(modulefinder_command(input_root))[0])
        times["vulture"].append(run_timed(vulture, env=vulture_env)[0])
        shutil.rmtree(environment_output, ignore_errors=True)
        times["vorn environment"].append(
            run_timed([*VORN, "shake", str(packages), "bench_program", "--all-packages", "-o", str(environment_output), "-q"])[0]
        )

    median = {tool: statistics.median(values) for tool, values in times.items()}
    source = reached_source_bytes(output_root)
    for tool, seconds in median.items():
        print(f"{tool:15} {seconds:7.2f} s")
    print(f"preserve / regenerate: {median['vorn'] / median['vorn regenerate']:.2f}x")
    print(f"modulefinder / vorn: {median['modulefinder'] / median['vorn']:.1f}x")
    print(f"vulture / vorn:      {median['vulture'] / median['vorn']:.1f}x")
    modules = sum(1 for path in packages.rglob("*.py") if "__pycache__" not in path.parts)
    print(f"vorn environment / vorn: {median['vorn environment'] / median['vorn']:.2f}x (the environment: {modules:,} modules)")
    print(
        f"vorn peak memory: {peak_kilobytes / 1024:.0f} MB, {peak_kilobytes * 1024 / source:.1f}x the "
        f"{source / 1e6:.1f} MB of source reached"
    )
    before = program_output(input_root)
    for layout, root in (("preserve", output_root), ("regenerate", BENCH / "output-regenerate")):
        after = program_output(root)
        print(f"shaken program ({layout}) prints the same:", "yes" if before == after else f"NO\n{before}\n{after}")
    after = program_output(environment_output)
    print("shaken environment's program prints the same:", "yes" if before == after else f"NO\n{before}\n{after}")


if __name__ == "__main__":
    main()
