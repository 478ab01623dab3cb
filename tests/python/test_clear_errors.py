"""Input that once ended a run in a traceback: each case either works or stops with a
message for the user (no traceback), with the exit code the README gives, and leaves the
user's folders as the message says. Runs ``python -m vorn`` in a subprocess with the real
core."""

import json
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

from vorn.errors import EXIT_BAD_INPUT, EXIT_FAILED, EXIT_OK

VORN = [sys.executable, "-m", "vorn"]
PACKAGE_PATH = str(Path(__file__).resolve().parents[2] / "python")

APP = {
    "app/__init__.py": "",
    "app/main.py": "from app.core import used\n\nprint(used())\n",
    "app/core.py": "def used():\n    return 'used'\n\n\ndef dead():\n    return 'dead'\n",
}

DEEP = "/".join(["d"] * 500)


def make_tree(root, files):
    for relative, text in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def vorn(arguments, cwd, **variables):
    path = [PACKAGE_PATH, *filter(None, [os.environ.get("PYTHONPATH")])]
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(path), **variables)
    # Bytes pass through as they are: argv may hold bytes that are not UTF-8.
    arguments = [argument if isinstance(argument, bytes) else str(argument) for argument in arguments]
    return subprocess.run([*VORN, *arguments], capture_output=True, cwd=cwd, env=environment)


# (extra files, arguments after "shake input app.main", exit code, text the error holds)
CASES = {
    "--keep not UTF-8": ({}, [b"-o", b"out", b"--keep", b"app.core.d\xffead"], EXIT_BAD_INPUT,
                         "argument --keep: 'app.core.d\\xffead' is not valid UTF-8"),
    "--alias not UTF-8": ({}, [b"-o", b"out", b"--alias", b"six=vendored.s\xffix"], EXIT_BAD_INPUT,
                          "argument --alias: 'six=vendored.s\\xffix' is not valid UTF-8"),
    "--safe-decorator not UTF-8": ({}, [b"-o", b"out", b"--safe-decorator", b"\xe9t\xe9"], EXIT_BAD_INPUT,
                                   "argument --safe-decorator: '\\xe9t\\xe9' is not valid UTF-8"),
    "--trace-timeout inf": ({}, ["-o", "out", "--trace", "true", "--trace-timeout", "inf"], EXIT_BAD_INPUT,
                            "argument --trace-timeout: the number of seconds must be finite and more than 0, not inf"),
    "--trace-timeout negative": ({}, ["-o", "out", "--trace", "true", "--trace-timeout=-5"], EXIT_BAD_INPUT,
                                 "must be finite and more than 0, not -5"),
    "--trace-timeout nan": ({}, ["-o", "out", "--trace", "true", "--trace-timeout", "nan"], EXIT_BAD_INPUT,
                            "must be finite and more than 0, not nan"),
    "a data folder 500 deep": ({f"app/data/{DEEP}/leaf.txt": "deep\n"}, ["-o", "out", "--drop-unreached"], EXIT_OK, None),
    "a data folder 500 deep, in place": ({f"app/data/{DEEP}/leaf.txt": "deep\n"}, ["--in-place"], EXIT_OK, None),
    "a data folder 500 deep, dry run": ({f"app/data/{DEEP}/leaf.txt": "deep\n"}, ["--dry-run", "--diff"], EXIT_OK, None),
    "a report that cannot be written": ({}, ["-o", "out", "--report", "missing/report.json"], EXIT_FAILED,
                                        "cannot write the report: No such file or directory; the shaken output {out} is complete"),
    "an HTML report over a folder, in place": ({}, ["--in-place", "--report-html", "input"], EXIT_FAILED,
                                               "cannot write the report: Is a directory; the input {input} is shaken and complete"),
    "a report that cannot be written, dry run": ({}, ["--dry-run", "--report", "missing/report.json"], EXIT_FAILED,
                                                 "cannot write the report: No such file or directory; nothing else was written"),
}


@pytest.mark.parametrize("files, arguments, code, message", CASES.values(), ids=CASES.keys())
def test_a_stop_is_a_message_and_a_hard_tree_works(tmp_path, files, arguments, code, message):
    make_tree(tmp_path / "input", {**APP, **files})
    result = vorn(["shake", "input", "app.main", *arguments], tmp_path)
    stderr = result.stderr.decode(errors="backslashreplace")
    assert result.returncode == code, stderr
    assert "Traceback" not in stderr
    if message is not None:
        expected = message.format(out=(tmp_path / "out").resolve(), input=(tmp_path / "input").resolve())
        assert expected in stderr
    if code == EXIT_BAD_INPUT:
        assert not (tmp_path / "out").exists()
    if code == EXIT_OK or "is complete" in (message or ""):
        shaken = tmp_path / ("input" if "--in-place" in arguments else "out")
        if "--dry-run" not in arguments:
            assert "def dead" not in (shaken / "app/core.py").read_text()
            if files:
                assert (shaken / f"app/data/{DEEP}/leaf.txt").read_text() == "deep\n"
        if "missing/report.json" in arguments:
            # The text report is printed all the same.
            assert b"vorn: shook package 'app'" in result.stdout
    assert sorted(path.name for path in tmp_path.iterdir() if path.name.startswith(".vorn")) == []


def test_an_error_listing_thousands_of_files_lists_the_first_and_counts_the_rest(tmp_path):
    count = 2000
    files = {f"app/m{index:04}.py": f"def used():\n    return {index}\n\n\ndef dead():\n    pass\n" for index in range(count)}
    files["app/main.py"] = "".join(f"import app.m{index:04}\n" for index in range(count))
    make_tree(tmp_path / "input", {"app/__init__.py": "", **files})
    # Every file is replaced, then the last replacement fails, and so does rolling back:
    # the message names the files changed, which the next run puts back.
    failing = f"in-place-replace@{count},in-place-roll-back"
    result = vorn(["shake", "input", "app.main", "--in-place"], tmp_path, VORN_TEST_FAIL_AT=failing)
    stderr = result.stderr.decode()
    assert result.returncode == EXIT_FAILED, stderr
    assert len(stderr.splitlines()) == 1 and len(stderr) < 4000, stderr[:4000]
    assert re.search(r"and 1,9[0-9][0-9] more \(--verbose lists them all\)", stderr), stderr[-300:]
    # The next run first rolls the input back, then fails the same way, and lists every
    # file with --verbose.
    failing = f"in-place-replace@{count},in-place-roll-back@2"
    verbose = vorn(["shake", "input", "app.main", "--in-place", "-v"], tmp_path, VORN_TEST_FAIL_AT=failing)
    assert "was rolled back" in verbose.stderr.decode()
    listed = [line for line in verbose.stderr.decode().splitlines() if line.startswith("  ") and line.strip().endswith(".py")]
    assert len(listed) == count
