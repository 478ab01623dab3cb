"""Shakes the same inputs with two builds of vorn and compares what they write.

    .venv/bin/python bench/compare_outputs.py BEFORE AFTER [--work DIR] [--only NAME ...]

BEFORE and AFTER are folders that hold a built `_vorn_rs` module and the `vorn`
package (for example a copy of an earlier build's extension module beside a copy of
its python/vorn; `.venv/lib/python3.*/site-packages` of a setup works as well). The
inputs are the trees of scripts/programs (build/programs/PACKAGE/input, with `app` as
the entry), the shake bench's sympy tree (build/bench/input, with `bench_program`) and
its environment (build/bench/packages, every package shaken with --all-packages); run
those scripts once first. Each input is shaken plainly and with --drop-unreached,
once by each build, into the same output folder one after the other, and the two
results are compared: every file of the output trees byte for byte, and the JSON
reports with their times left out. The number of passes is shown when it differs but
is no difference: it is how much work the counting took, which moves from run to run
of one build too (the core seeds its hashes per process). Prints each difference and
exits 1 when there is one.
"""

import argparse
import filecmp
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
PROGRAMS = REPOSITORY / "build" / "programs"
BENCH_INPUT = REPOSITORY / "build" / "bench" / "input"
BENCH_ENVIRONMENT = REPOSITORY / "build" / "bench" / "packages"
MODES = (("plain", []), ("drop", ["--drop-unreached"]))


def inputs():
    """(name, input root, entry module, package) of every input found."""
    found = []
    if PROGRAMS.is_dir():
        for folder in sorted(PROGRAMS.iterdir()):
            report = folder / "output-report.json"
            if (folder / "input" / "app.py").is_file() and report.is_file():
                package = json.loads(report.read_text())["package"]
                found.append((folder.name, folder / "input", "app", package))
    if (BENCH_INPUT / "bench_program.py").is_file():
        found.append(("sympy-bench", BENCH_INPUT, "bench_program", "sympy"))
    if (BENCH_ENVIRONMENT / "bench_program.py").is_file():
        # No package: every package the program reaches (--all-packages).
        found.append(("environment-bench", BENCH_ENVIRONMENT, "bench_program", None))
    return found


def shake(build, input_root, entry, package, options, work):
    """Shakes into work/output; the report without its times, or the error text."""
    output = work / "output"
    report_path = work / "report.json"
    shutil.rmtree(output, ignore_errors=True)
    report_path.unlink(missing_ok=True)
    config = work / "vorn-config.toml"
    config.write_text("[tool.vorn]\n")
    selection = ["--all-packages"] if package is None else ["--package", package]
    command = [sys.executable, "-m", "vorn", "shake", str(input_root), entry, *selection,
               "--output", str(output), "--force", "--quiet", "--config", str(config),
               "--report", str(report_path), *options]
    environment = {**os.environ, "PYTHONPATH": str(build), "PYTHONHASHSEED": "0"}
    result = subprocess.run(command, capture_output=True, text=True, env=environment, cwd=work)
    if result.returncode != 0:
        return None, f"exit {result.returncode}: {result.stdout}{result.stderr}"
    report = json.loads(report_path.read_text())
    report.pop("seconds", None)
    return report, ""


def passes_note(before, after):
    """The passes of both shakes when they differ, taken out of the reports."""
    passes = (before.pop("passes", None), after.pop("passes", None))
    return "" if passes[0] == passes[1] else f" (passes {passes[0]} -> {passes[1]})"


def tree_differences(left, right):
    """Relative paths that differ between the two trees (present in one only, or other bytes)."""
    differences = []
    comparison = filecmp.dircmp(left, right)
    stack = [(comparison, Path())]
    while stack:
        node, relative = stack.pop()
        differences += [str(relative / name) + " (only before)" for name in node.left_only]
        differences += [str(relative / name) + " (only after)" for name in node.right_only]
        for name in node.common_files:
            if not filecmp.cmp(Path(node.left) / name, Path(node.right) / name, shallow=False):
                differences.append(str(relative / name))
        stack += [(child, relative / name) for name, child in node.subdirs.items()]
    return sorted(differences)


def report_differences(before, after, path=""):
    if type(before) is not type(after):
        return [f"{path}: {before!r} -> {after!r}"]
    if isinstance(before, dict):
        differences = []
        for key in sorted(set(before) | set(after)):
            if key not in before or key not in after:
                differences.append(f"{path}.{key}: only {'after' if key in after else 'before'}")
            else:
                differences += report_differences(before[key], after[key], f"{path}.{key}")
        return differences
    if isinstance(before, list):
        if len(before) != len(after):
            return [f"{path}: {len(before)} items -> {len(after)} items"]
        differences = []
        for index, (left, right) in enumerate(zip(before, after)):
            differences += report_differences(left, right, f"{path}[{index}]")
        return differences
    return [] if before == after else [f"{path}: {before!r} -> {after!r}"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before", type=Path)
    parser.add_argument("after", type=Path)
    parser.add_argument("--work", type=Path, default=REPOSITORY / "build" / "compare-outputs")
    parser.add_argument("--only", nargs="*", default=None, help="input names (a package, sympy-bench or environment-bench)")
    args = parser.parse_args()
    found = [entry for entry in inputs() if args.only is None or entry[0] in args.only]
    if not found:
        raise SystemExit("no inputs: run scripts/programs and bench/shake_bench.py first")
    failures = 0
    for name, input_root, entry, package in found:
        for mode, options in MODES:
            work = args.work / name / mode
            work.mkdir(parents=True, exist_ok=True)
            kept = work / "before"
            shutil.rmtree(kept, ignore_errors=True)
            report_before, error_before = shake(args.before.resolve(), input_root, entry, package, options, work)
            if (work / "output").exists():
                (work / "output").rename(kept)
            report_after, error_after = shake(args.after.resolve(), input_root, entry, package, options, work)
            problems = []
            note = ""
            if error_before or error_after:
                if error_before != error_after:
                    problems.append(f"errors differ:\n  before: {error_before[-500:]}\n  after: {error_after[-500:]}")
            else:
                note = passes_note(report_before, report_after)
                problems += tree_differences(kept, work / "output")
                problems += report_differences(report_before, report_after, "report")
            status = "same" if not problems else f"{len(problems)} differences"
            print(f"{name:20} {mode:6} {status}{note}")
            for problem in problems[:20]:
                print(f"    {problem}")
            failures += bool(problems)
    print("all the same" if failures == 0 else f"{failures} of {2 * len(found)} shakes differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
