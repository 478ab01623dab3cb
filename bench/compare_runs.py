"""Shakes the same inputs with two copies of vorn's Python host and compares what they
leave: the output trees byte for byte and the JSON reports apart from their timings.

    .venv/bin/python bench/compare_runs.py BASELINE_PYTHON_FOLDER [CASE ...]

BASELINE_PYTHON_FOLDER holds the `vorn` package to compare with (for example a
`git archive` of an older commit's python/ folder); the other is this checkout's. The
cases are the installs that scripts/programs, scripts/applications and
bench/shake_bench.py leave under build/ (run those first). Both hosts use the core
installed in the interpreter running this script."""

import filecmp
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "scripts"))
BUILD = REPOSITORY / "build"
TIMING_KEYS = {"seconds", "timings", "elapsed"}


def cases():
    """(name, input folder, arguments after INPUT) of every case installed."""
    found = []
    bench = BUILD / "bench" / "packages"
    if bench.is_dir():
        found.append(("bench-environment", bench, ["bench_program", "--all-packages"]))
        found.append(("bench-environment-drop", bench, ["bench_program", "--all-packages", "--drop-unreached"]))
    for folder in sorted((BUILD / "programs").glob("*/input")):
        package = program_package(folder)
        if package is None:
            continue
        for extra in ([], ["--drop-unreached"]):
            found.append((f"program-{folder.parent.name}{'-drop' if extra else ''}", folder, ["app", "--package", package, *extra]))
    for site in sorted((BUILD / "applications").glob("*/site")):
        import application_acceptance

        application = next(app for app in application_acceptance.APPLICATIONS if app.name == site.parent.name)
        options = [option.replace("{python}", sys.executable) for option in application.options]
        for output_name, run_options in application_acceptance.RUNS:
            found.append((f"application-{site.parent.name}-{output_name}", site, ["app", "--drop-unreached", *run_options, *options]))
    return found


def program_package(input_folder):
    import program_acceptance

    for program in program_acceptance.PROGRAMS:
        if program.name == input_folder.parent.name:
            return program.package
    return None


def shake(python_folder, input_root, arguments, output, report):
    config = output.parent / "vorn-config.toml"
    config.write_text("[tool.vorn]\n")
    environment = {**os.environ, "PYTHONPATH": str(python_folder), "PYTHONDONTWRITEBYTECODE": "1"}
    command = [sys.executable, "-m", "vorn", "shake", str(input_root), *arguments, "-o", str(output), "--force", "-q",
               "--config", str(config), "--report", str(report)]
    result = subprocess.run(command, capture_output=True, text=True, env=environment)
    return result.returncode, result.stderr


def without_timings(value):
    if isinstance(value, dict):
        return {key: without_timings(item) for key, item in value.items() if key not in TIMING_KEYS}
    if isinstance(value, list):
        return [without_timings(item) for item in value]
    return value


def tree_differences(left, right, relative=""):
    comparison = filecmp.dircmp(left, right, ignore=[])
    differences = [f"only in one: {os.path.join(relative, name)}" for name in comparison.left_only + comparison.right_only]
    for name in comparison.common_files:
        a, b = os.path.join(left, name), os.path.join(right, name)
        if os.path.islink(a) or os.path.islink(b):
            if os.path.islink(a) != os.path.islink(b) or (os.path.islink(a) and os.readlink(a) != os.readlink(b)):
                differences.append(f"link differs: {os.path.join(relative, name)}")
        elif not filecmp.cmp(a, b, shallow=False) or (os.stat(a).st_mode != os.stat(b).st_mode):
            differences.append(f"differs: {os.path.join(relative, name)}")
    for name in comparison.common_dirs:
        differences += tree_differences(os.path.join(left, name), os.path.join(right, name), os.path.join(relative, name))
    return differences + [f"not comparable: {name}" for name in comparison.common_funny]


def main():
    baseline = Path(sys.argv[1]).resolve()
    wanted = set(sys.argv[2:])
    current = REPOSITORY / "python"
    failures = 0
    with tempfile.TemporaryDirectory(dir=BUILD) as work:
        work = Path(work)
        for name, input_root, arguments in cases():
            if wanted and not any(name.startswith(prefix) for prefix in wanted):
                continue
            # The same output path for both runs: reports name it.
            output, report = work / "output", work / "report.json"
            results = []
            for host in (baseline, current):
                shutil.rmtree(output, ignore_errors=True)
                code, errors = shake(host, input_root, arguments, output, report)
                document = without_timings(json.loads(report.read_text())) if code == 0 and report.exists() else None
                kept = work / f"output-{len(results)}"
                shutil.rmtree(kept, ignore_errors=True)
                if output.exists():
                    output.rename(kept)
                results.append((code, errors if code else "", document, kept))
                report.unlink(missing_ok=True)
            (code_a, errors_a, report_a, tree_a), (code_b, errors_b, report_b, tree_b) = results
            problems = []
            if code_a != 0 or report_a is None:
                problems.append(f"the baseline run failed ({code_a}): {errors_a[-500:]}")
            if code_a != code_b or errors_a != errors_b:
                problems.append(f"exit {code_a} -> {code_b}: {errors_a[-500:]} | {errors_b[-500:]}")
            if report_a != report_b:
                problems.append("the reports differ")
                (work.parent / f"compare-{name}-before.json").write_text(json.dumps(report_a, indent=1, sort_keys=True))
                (work.parent / f"compare-{name}-after.json").write_text(json.dumps(report_b, indent=1, sort_keys=True))
            if tree_a.exists() and tree_b.exists():
                problems += tree_differences(tree_a, tree_b)[:20]
            elif tree_a.exists() != tree_b.exists():
                problems.append("only one run left an output")
            print(f"{'same' if not problems else 'DIFFERENT'}: {name}", flush=True)
            for problem in problems:
                print(f"    {problem}", flush=True)
            failures += bool(problems)
    print(f"{failures} case(s) differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
