"""Sizes of real packages: the bytes of their .py modules as installed, shaken, shaken
with --strip all, and minified by python-minifier, each with whether the program still
prints and exits the same.

    python bench/strip_sizes.py [PACKAGE ...] [--work DIR] [--timeout SECONDS]

The packages and their programs are those of scripts/program_acceptance.py, installed
the same way into WORK/PACKAGE/input (WORK is build/programs by default, as there). Each
is shaken (`vorn shake INPUT app --package PACKAGE`) into WORK/PACKAGE/sizes-shaken and
with --strip all into sizes-stripped; python-minifier (pinned in
requirements/minifier.txt, installed into build/strip-bench/minifier) minifies a copy of
the input's package with its default options into sizes-minified, module by module in
this process (a module it fails on stays as it was, and is counted). Prints a Markdown
table. Run by hand: `.venv/bin/python bench/strip_sizes.py` after scripts/setup.
"""

import argparse
import importlib.util
import shutil
import subprocess
import sys
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "scripts"))

import program_acceptance as acceptance  # noqa: E402
from package_acceptance import read_pins  # noqa: E402

MINIFIER_REQUIREMENTS = REPOSITORY / "requirements" / "minifier.txt"
MINIFIER_TARGET = REPOSITORY / "build" / "strip-bench" / "minifier"


def install_minifier():
    """python-minifier as pinned, importable from MINIFIER_TARGET."""
    stamp = MINIFIER_TARGET.with_name("minifier.requirements")
    wanted = MINIFIER_REQUIREMENTS.read_text()
    if not (stamp.exists() and stamp.read_text() == wanted):
        shutil.rmtree(MINIFIER_TARGET, ignore_errors=True)
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--no-deps", "--target", str(MINIFIER_TARGET),
                        "-r", str(MINIFIER_REQUIREMENTS)], check=True)
        stamp.write_text(wanted)
    sys.path.insert(0, str(MINIFIER_TARGET))
    import python_minifier

    return python_minifier


def minify_package(minifier, input_root, output_root, package):
    """A copy of `input_root` with `package`'s modules minified; (modules it failed on, seconds)."""
    if output_root.exists():
        shutil.rmtree(output_root)
    shutil.copytree(input_root, output_root, symlinks=True)
    failed = 0
    started = time.monotonic()
    for path in acceptance.package_modules(output_root, package):
        source = importlib.util.decode_source(path.read_bytes())
        try:
            minified = minifier.minify(source, filename=str(path))
        except Exception:
            failed += 1
            continue
        path.write_text(minified, encoding="utf-8")
    return failed, time.monotonic() - started


def measure(program, pins, work, timeout, minifier):
    """One row: {column: text}."""
    folder = work / program.name
    input_root = acceptance.install(program, pins, folder)
    before = acceptance.run_program(input_root, folder / "run", timeout)
    row = {"package": program.name, "before": acceptance.package_size(input_root, program.package).bytes}
    if before.exit_code != 0:
        row["note"] = "the program fails before shaking"
        return row
    for column, options in (("shaken", ()), ("stripped", ("--strip", "all"))):
        output_root = folder / f"sizes-{column}"
        _, report, error = acceptance.shake(program, input_root, output_root, options, timeout)
        if error:
            row[column], row[f"{column} runs"] = "shake failed", "-"
            continue
        row[column] = acceptance.package_size(output_root, program.package).bytes
        after = acceptance.run_program(output_root, folder / "run", timeout)
        row[f"{column} runs"] = "same" if after.same_as(before) else "**different**"
        if report.get("strip"):
            row["kept"] = ", ".join(kept["part"] for kept in report["strip"]["kept"]) or "-"
    output_root = folder / "sizes-minified"
    failed, _ = minify_package(minifier, input_root, output_root, program.package)
    row["minified"] = acceptance.package_size(output_root, program.package).bytes
    after = acceptance.run_program(output_root, folder / "run", timeout)
    row["minified runs"] = "same" if after.same_as(before) else "**different**"
    row["minifier failed on"] = failed
    return row


COLUMNS = (
    ("package", "package"),
    ("before", ".py bytes before"),
    ("shaken", "shaken"),
    ("shaken runs", "runs"),
    ("stripped", "shaken, `--strip all`"),
    ("stripped runs", "runs"),
    ("kept", "kept for a read"),
    ("minified", "python-minifier"),
    ("minified runs", "runs"),
    ("minifier failed on", "modules it failed on"),
)


def table(rows):
    def cell(row, key):
        value = row.get(key, row.get("note", ""))
        if isinstance(value, int) and key in ("shaken", "stripped", "minified") and row["before"]:
            return f"{value:,} ({100 * value / row['before']:.0f}%)"
        return f"{value:,}" if isinstance(value, int) else str(value)

    lines = ["| " + " | ".join(title for _, title in COLUMNS) + " |", "|" + "---|" * len(COLUMNS)]
    for row in rows:
        lines.append("| " + " | ".join(cell(row, key) for key, _ in COLUMNS) + " |")
    totals = {"package": "**all**"}
    for key in ("before", "shaken", "stripped", "minified"):
        totals[key] = sum(row[key] for row in rows if isinstance(row.get(key), int))
    lines.append("| " + " | ".join(cell(totals, key) if key in totals else "" for key, _ in COLUMNS) + " |")
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("packages", nargs="*", metavar="PACKAGE", help="packages to measure (default: all)")
    parser.add_argument("--work", type=Path, default=acceptance.DEFAULT_WORK, help="folder for the installs and runs")
    parser.add_argument("--timeout", type=float, default=300, help="seconds allowed for one run or shake")
    arguments = parser.parse_args(argv)
    known = {program.name: program for program in acceptance.PROGRAMS}
    unknown = [name for name in arguments.packages if name not in known]
    if unknown:
        parser.error(f"unknown packages {unknown}; known: {sorted(known)}")
    chosen = [known[name] for name in arguments.packages] or list(acceptance.PROGRAMS)
    minifier = install_minifier()
    pins = read_pins(acceptance.REQUIREMENTS)
    rows = []
    for program in chosen:
        rows.append(measure(program, pins, arguments.work.resolve(), arguments.timeout, minifier))
        print(f"{program.name}: {rows[-1]}", file=sys.stderr, flush=True)
    print(table(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
