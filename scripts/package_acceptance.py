"""Real packages as the program: each package's own test suite, which it ships inside
itself, is run on the package as installed and again on the package shaken with its
test modules as the entry modules. The tests that pass must be the same.

    python scripts/package_acceptance.py [PACKAGE ...] [--each-test-module]
        [--work DIR] [--timeout SECONDS] [--keep NAME ...]

Each package (pinned in requirements/acceptance.txt) is installed with pip into
WORK/PACKAGE/input, and what it needs at run time or for its tests into
WORK/PACKAGE/deps, which is on the path in both runs and never shaken. The tests run
from an empty folder, with the tree under test first on the path and no bytecode
written, so the installed tree stays as pip left it. Run through scripts/acceptance,
which sets up .venv first; pytest comes from the running interpreter.

Entry modules are the modules pytest collects (test_*.py, *_test.py), every
conftest.py, and the package's __main__ modules (tests that run `python -m PACKAGE` in
a subprocess run them, and no import reaches them). Entry modules stay as they are, so
the test functions and fixtures that pytest finds by name stay; what the comparison
checks is the rest of the package, helpers of the test folders included.

The whole suite uses nearly all of a package, so little is removed; --each-test-module
also shakes the package once per test module, with that module alone as the program,
and compares that module's tests run alone before and after.

Prints, per package, the tests that passed before and no longer do (with the first
lines of their failure), tests that pass only after, and the sizes before and after.
Exits 1 when a package's passing tests differ.
"""

import argparse
import ast
import json
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
REQUIREMENTS = REPOSITORY / "requirements" / "acceptance.txt"
DEFAULT_WORK = REPOSITORY / "build" / "acceptance"
ERROR_LINES = 6


@dataclass(frozen=True)
class Package:
    """A package whose own tests are the program; `dependencies` are installed beside
    it, unshaken. `namespace_tests` are left out of both runs: they compare a module's
    whole namespace (vars(module)) with a list, which removing unused names changes by
    design."""

    name: str
    dependencies: tuple = ()
    namespace_tests: tuple = ()

    def pytest_arguments(self):
        if not self.namespace_tests:
            return []
        return ["-k", " and ".join(f"not {test}" for test in self.namespace_tests)]


PACKAGES = (
    Package("toolz", namespace_tests=("test_curried_namespace",)),
    Package("pyflakes"),
    Package("jsonschema", ("attrs", "jsonschema-specifications", "referencing", "rpds-py", "jsonpath-ng")),
    Package("mpmath"),
    Package("networkx"),
)


@dataclass
class TestRun:
    """The outcome of every test id of one pytest run, and the failure text of those
    that failed or errored."""

    outcomes: dict = field(default_factory=dict)
    failures: dict = field(default_factory=dict)
    seconds: float = 0.0

    def passed(self):
        return {test for test, outcome in self.outcomes.items() if outcome == "passed"}


@dataclass
class ShakeFigures:
    modules_reached: int = 0
    shaken_bytes_before: int = 0
    shaken_bytes_after: int = 0
    statements_removed: int = 0
    report: str = ""
    seconds: float = 0.0


@dataclass
class TreeSize:
    """Sizes of a package's .py files. The rewritten files come out of the source
    generator without comments and in its own layout, so the byte counts mix that with
    what was removed; the library's code printed by ast.unparse and its count of
    top-level definitions measure the removal alone."""

    package_bytes: int = 0
    library_bytes: int = 0
    library_unparsed_bytes: int = 0
    library_definitions: int = 0


@dataclass
class Comparison:
    package: str
    version: str
    modules: int
    before: TestRun
    after: TestRun
    shake: ShakeFigures
    size_before: TreeSize
    size_after: TreeSize
    left_out: tuple = ()

    def lost(self):
        return sorted(self.before.passed() - self.after.passed())

    def gained(self):
        return sorted(self.after.passed() - self.before.passed())

    def same(self):
        return not self.lost() and not self.gained()


def read_pins(path=REQUIREMENTS):
    """{normalised name: version} of the `name==version` lines."""
    pins = {}
    for line in path.read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            name, _, version = line.partition("==")
            pins[normalise(name)] = version.strip()
    return pins


def normalise(name):
    return re.sub(r"[-_.]+", "-", name).lower()


def pip_install(requirements, target, python=sys.executable):
    """Install exactly `requirements` (no dependencies of theirs) into `target`; skipped
    when `target` already holds this set."""
    stamp = target / ".acceptance-requirements"
    wanted = "\n".join(requirements) + "\n"
    if stamp.exists() and stamp.read_text() == wanted:
        return
    if target.exists():
        subprocess.run(["rm", "-rf", str(target)], check=True)
    target.mkdir(parents=True)
    if requirements:
        subprocess.run(
            [python, "-m", "pip", "install", "-q", "--disable-pip-version-check", "--no-deps", "--no-compile",
             "--target", str(target), *requirements],
            check=True,
        )
    stamp.write_text(wanted)


def install(package, pins, work):
    """Install `package` and its dependencies under `work`; returns (input, deps)."""
    folder = work / package.name
    pip_install([f"{package.name}=={pins[normalise(package.name)]}"], folder / "input")
    pip_install([f"{name}=={pins[normalise(name)]}" for name in package.dependencies], folder / "deps")
    return folder / "input", folder / "deps"


def package_files(root, package):
    """The .py files of `package` below `root`, without bytecode caches."""
    return sorted(path for path in (root / package).rglob("*.py") if "__pycache__" not in path.parts)


def is_test_module(path):
    return path.name == "conftest.py" or re.fullmatch(r"test_.*\.py|.*_test\.py", path.name) is not None


def is_test_code(path, package_root):
    """A test module, or any module of a test folder (helpers the tests import)."""
    return is_test_module(path) or any(part in ("test", "tests", "testing") for part in path.relative_to(package_root).parts[:-1])


def module_name(path, root):
    parts = list(path.relative_to(root).with_suffix("").parts)
    if parts[-1] == "__init__":
        parts.pop()
    return ".".join(parts)


def test_modules(input_root, package):
    """The modules pytest collects tests from, without the conftest modules."""
    return [module_name(path, input_root) for path in package_files(input_root, package.name)
            if is_test_module(path) and path.name != "conftest.py"]


def entry_modules(input_root, package, only=None):
    """The test modules, the conftest modules and the package's __main__ modules; with
    `only`, that one test module instead of all."""
    entries = []
    for path in package_files(input_root, package.name):
        if path.name == "__main__.py" or path.name == "conftest.py":
            entries.append(module_name(path, input_root))
        elif is_test_module(path):
            name = module_name(path, input_root)
            if only is None or name == only:
                entries.append(name)
    return entries


def run_tests(package, tree, deps, work, label, timeout, python=sys.executable, target=None):
    """Run the package's tests (or those of the module `target`) from `tree`; the
    outcome of every test id."""
    run_folder = work / "run"
    run_folder.mkdir(parents=True, exist_ok=True)
    # An empty configuration file of our own: pytest must not pick up one of a folder
    # above the trees (this repository's, say).
    config = work / "pytest.ini"
    config.write_text("[pytest]\n")
    junit = work / f"{label}.xml"
    junit.unlink(missing_ok=True)
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join([str(tree), str(deps)])
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    environment.pop("PYTEST_ADDOPTS", None)
    command = [
        python, "-m", "pytest", "-p", "no:cacheprovider", "-q", "-c", str(config), "--rootdir", str(tree),
        "--continue-on-collection-errors", "--junitxml", str(junit), *package.pytest_arguments(),
        "--pyargs", target or package.name,
    ]
    started = time.monotonic()
    result = subprocess.run(command, cwd=run_folder, env=environment, capture_output=True, text=True, timeout=timeout)
    seconds = time.monotonic() - started
    (work / f"{label}.log").write_text(result.stdout + result.stderr)
    if not junit.exists():
        raise RuntimeError(f"pytest wrote no report for {package.name} ({label}):\n{result.stdout[-3000:]}{result.stderr[-3000:]}")
    run = read_junit(junit)
    run.seconds = seconds
    return run


def read_junit(path):
    run = TestRun()
    for case in ElementTree.parse(path).iter("testcase"):
        test = f"{case.get('classname', '')}::{case.get('name', '')}"
        outcome = "passed"
        for child in case:
            if child.tag in ("failure", "error"):
                outcome = child.tag
                text = (child.get("message", "") + "\n" + (child.text or "")).strip()
                run.failures[test] = text
                break
            if child.tag == "skipped":
                outcome = "skipped"
        run.outcomes[test] = outcome
    return run


def shake(input_root, output_root, package, entries, keep, python=sys.executable, options=()):
    report_path = Path(output_root).with_name(Path(output_root).name + "-report.json")
    command = [python, "-m", "vorn", "shake", str(input_root), *entries, "--package", package,
               "--output", str(output_root), "--force", "--report", str(report_path), *options]
    for name in keep:
        command += ["--keep", name]
    started = time.monotonic()
    result = subprocess.run(command, capture_output=True, text=True)
    seconds = time.monotonic() - started
    if result.returncode != 0:
        raise RuntimeError(f"vorn shake failed on {package} (exit {result.returncode}):\n{result.stdout}{result.stderr}")
    return figures_of_report(json.loads(report_path.read_text()), result.stdout, seconds)


def figures_of_report(document, text, seconds):
    """The figures of a run, from its JSON report (see the README for its schema)."""
    return ShakeFigures(
        modules_reached=document["modules_reached"],
        shaken_bytes_before=document["bytes_before"],
        shaken_bytes_after=document["bytes_after"],
        statements_removed=document["statements_removed"],
        report=text,
        seconds=seconds,
    )


def tree_size(root, package):
    """The sizes of `package` below `root`; the library is the package less its test code."""
    package_root = root / package
    size = TreeSize()
    for path in package_files(root, package):
        size.package_bytes += path.stat().st_size
        if is_test_code(path, package_root):
            continue
        size.library_bytes += path.stat().st_size
        tree = ast.parse(path.read_bytes(), str(path))
        size.library_unparsed_bytes += len(ast.unparse(tree).encode())
        size.library_definitions += sum(
            isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)) for statement in tree.body
        )
    return size


def compare(package, version, input_root, deps, work, timeout, extra_keep=(), python=sys.executable, options=()):
    """Run the tests before and after shaking `input_root` into work/output."""
    output_root = work / "output"
    before = run_tests(package, input_root, deps, work, "before", timeout, python)
    keep = [name for name in extra_keep if name.split(".")[0] == package.name]
    figures = shake(input_root, output_root, package.name, entry_modules(input_root, package), keep, python, options)
    after = run_tests(package, output_root, deps, work, "after", timeout, python)
    return Comparison(
        package=package.name,
        version=version,
        modules=len(package_files(input_root, package.name)),
        before=before,
        after=after,
        shake=figures,
        size_before=tree_size(input_root, package.name),
        size_after=tree_size(output_root, package.name),
        left_out=package.namespace_tests,
    )


def compare_each_test_module(package, input_root, deps, work, timeout, extra_keep=(), python=sys.executable,
                             options=()):
    """`compare_test_module` for every test module of the package, printing each result.
    Returns [(module, Comparison)] for the modules whose tests differ."""
    different = []
    for module in test_modules(input_root, package):
        comparison = compare_test_module(package, module, input_root, deps, work, timeout, extra_keep, python, options)
        status = "same" if comparison.same() else "DIFFERENT"
        print(f"  {module}: {len(comparison.before.passed())} -> {len(comparison.after.passed())} passing, "
              f"{comparison.shake.statements_removed} statements removed: {status}", flush=True)
        if not comparison.same():
            describe_differences(comparison, indent="    ")
            different.append((module, comparison))
    return different


def compare_test_module(package, module, input_root, deps, work, timeout, extra_keep=(), python=sys.executable,
                        options=()):
    """A smaller program: the test module `module` alone. Its tests run alone on the
    input (tests may depend on what earlier modules imported) and on the package shaken
    into work/output-one-module with that module and the conftest modules as the entries."""
    output_root = work / "output-one-module"
    keep = [name for name in extra_keep if name.split(".")[0] == package.name]
    figures = shake(
        input_root, output_root, package.name, entry_modules(input_root, package, only=module), keep, python, options
    )
    before = run_tests(package, input_root, deps, work, "before-one-module", timeout, python, target=module)
    after = run_tests(package, output_root, deps, work, "after-one-module", timeout, python, target=module)
    return Comparison(
        package=module, version="", modules=0, before=before, after=after, shake=figures,
        size_before=TreeSize(), size_after=TreeSize(),
    )


def describe(comparison, out=sys.stdout):
    c = comparison
    print(f"== {c.package} {c.version}: {c.modules} modules, {c.shake.modules_reached} reached", file=out)
    print(f"  tests passing: {len(c.before.passed())} before, {len(c.after.passed())} after "
          f"({len(c.before.outcomes)} and {len(c.after.outcomes)} ids)", file=out)
    for test in c.left_out:
        print(f"  left out of both runs (reads a whole module namespace): {test}", file=out)
    print(f"  time: tests {c.before.seconds:.0f}s before, {c.after.seconds:.0f}s after; shake {c.shake.seconds:.1f}s", file=out)
    print(f"  shaken files: {c.shake.shaken_bytes_before} -> {c.shake.shaken_bytes_after} bytes; "
          f"{c.shake.statements_removed} statements removed", file=out)
    b, a = c.size_before, c.size_after
    print(f"  package .py: {b.package_bytes} -> {a.package_bytes} bytes; without its test code: "
          f"{b.library_bytes} -> {a.library_bytes} bytes, as ast.unparse prints it "
          f"{b.library_unparsed_bytes} -> {a.library_unparsed_bytes} bytes, "
          f"{b.library_definitions} -> {a.library_definitions} top-level functions and classes", file=out)
    describe_differences(c, out=out)
    print(f"  result: {'same' if c.same() else 'DIFFERENT'}", file=out)


def describe_differences(c, indent="  ", out=sys.stdout):
    new_errors = sorted(test for test, outcome in c.after.outcomes.items()
                        if outcome == "error" and c.before.outcomes.get(test) != "error")
    for test in new_errors:
        print(f"{indent}NEW ERROR {test}", file=out)
        print_failure(c.after.failures.get(test, ""), out, indent)
    not_run = {}
    for test in c.lost():
        outcome = c.after.outcomes.get(test)
        if outcome is None:
            # Its module failed to import: the NEW ERROR above says why.
            not_run.setdefault(test.split("::")[0], []).append(test)
            continue
        print(f"{indent}LOST {test} ({outcome})", file=out)
        print_failure(c.after.failures.get(test, ""), out, indent)
    for group, tests in sorted(not_run.items()):
        print(f"{indent}LOST {len(tests)} tests of {group} (not run)", file=out)
    for test in c.gained():
        print(f"{indent}GAINED {test} (was {c.before.outcomes.get(test, 'not run')})", file=out)


def print_failure(text, out, indent="  "):
    lines = [line for line in text.splitlines() if line.strip()]
    # The lines that name the error (pytest's "E   ..." lines) say most; the message first.
    errors = [line for line in lines if line.startswith("E ")]
    shown = (lines[:1] + errors)[:ERROR_LINES] if errors else lines[:ERROR_LINES]
    for line in shown:
        print(f"{indent}    {line}", file=out)


def table(comparisons):
    lines = [
        "| package | version | modules (reached) | tests passing before | after | reached bytes before | after "
        "| library code (ast.unparse) bytes before | after | library functions and classes before | after |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for c in comparisons:
        b, a = c.size_before, c.size_after
        lines.append(
            f"| {c.package} | {c.version} | {c.modules} ({c.shake.modules_reached}) | {len(c.before.passed())} "
            f"| {len(c.after.passed())} | {c.shake.shaken_bytes_before} | {c.shake.shaken_bytes_after} "
            f"| {b.library_unparsed_bytes} | {a.library_unparsed_bytes} | {b.library_definitions} | {a.library_definitions} |"
        )
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("packages", nargs="*", metavar="PACKAGE", help="packages to run (default: all)")
    parser.add_argument("--work", type=Path, default=DEFAULT_WORK, help="folder for the installs and runs")
    parser.add_argument("--timeout", type=float, default=1800, help="seconds allowed for one test run")
    parser.add_argument("--each-test-module", action="store_true",
                        help="also shake once per test module, with that module alone as the program, and run its tests")
    parser.add_argument("--keep", action="append", default=[], metavar="NAME",
                        help="a further name to keep, passed on to the shake of its package (to narrow a difference down)")
    parser.add_argument("--drop-unreached", action="store_true",
                        help="shake with --drop-unreached: the modules the tests do not reach are deleted")
    arguments = parser.parse_args(argv)
    options = ["--drop-unreached"] if arguments.drop_unreached else []
    known = {package.name: package for package in PACKAGES}
    unknown = [name for name in arguments.packages if name not in known]
    if unknown:
        parser.error(f"unknown packages {unknown}; known: {sorted(known)}")
    chosen = [known[name] for name in arguments.packages] or list(PACKAGES)
    pins = read_pins()
    comparisons, failed_each = [], []
    for package in chosen:
        work = arguments.work.resolve() / package.name
        input_root, deps = install(package, pins, arguments.work.resolve())
        comparison = compare(package, pins[normalise(package.name)], input_root, deps, work, arguments.timeout,
                             arguments.keep, options=options)
        describe(comparison)
        sys.stdout.flush()
        comparisons.append(comparison)
        if arguments.each_test_module:
            print(f"== {package.name}: each test module alone")
            if compare_each_test_module(package, input_root, deps, work, arguments.timeout, arguments.keep,
                                        options=options):
                failed_each.append(package.name)
    print()
    print(table(comparisons))
    if failed_each:
        print(f"\ntest modules alone differ in: {', '.join(failed_each)}")
    return 0 if all(c.same() for c in comparisons) and not failed_each else 1


if __name__ == "__main__":
    sys.exit(main())
