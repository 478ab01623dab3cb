"""The fixture programs run the same shaken in every layout (the default, preserve, is the
table's own run), and with --keep-line-numbers a traceback names the lines it named before."""

import shutil
import subprocess
import sys

import pytest

from test_shaken_programs import FIXTURE_PROGRAMS, KNOWN_LIMITS, PROGRAMS, assert_same_behaviour, run_program

LAYOUT_OPTIONS = {"regenerate": ["--layout", "regenerate"], "keep-line-numbers": ["--keep-line-numbers"]}


@pytest.mark.parametrize("layout", LAYOUT_OPTIONS)
@pytest.mark.parametrize("name", [name for name in FIXTURE_PROGRAMS if name not in KNOWN_LIMITS])
def test_shaken_fixture_program_behaves_the_same_in_each_layout(tmp_path, name, layout):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / name, input_root, ignore=shutil.ignore_patterns("__pycache__"))
    assert_same_behaviour(tmp_path, input_root, "pkg", options=LAYOUT_OPTIONS[layout])


MODULE_WITH_A_FAULT = '''\
"""Fails at a known line, below code that goes."""
import os  # unused


# What nobody calls.
def unused(a,
           b):
    return a + b


UNUSED = {
    "a": 1,
}
value = 1; other = 2


def fail():
    raise ValueError(value)
'''

APP = '''\
import traceback
from pkg.mod import fail
try:
    fail()
except ValueError as error:
    print([frame.lineno for frame in traceback.extract_tb(error.__traceback__)])
'''


@pytest.mark.parametrize("options, same_lines", [(["--keep-line-numbers"], True), ([], False)])
def test_tracebacks_point_at_the_original_lines_with_line_numbers_kept(tmp_path, options, same_lines):
    input_root = tmp_path / "input"
    (input_root / "pkg").mkdir(parents=True)
    (input_root / "pkg" / "__init__.py").write_text("")
    (input_root / "pkg" / "mod.py").write_text(MODULE_WITH_A_FAULT)
    (input_root / "app.py").write_text(APP)
    neutral = tmp_path / "neutral"
    neutral.mkdir()
    before = run_program(input_root, neutral)
    output_root = tmp_path / "output"
    command = [sys.executable, "-m", "vorn", "shake", str(input_root), "app", "--package", "pkg",
               "--output", str(output_root), *options]
    subprocess.run(command, check=True, capture_output=True)
    shaken = (output_root / "pkg" / "mod.py").read_text()
    assert "unused" not in shaken and "UNUSED" not in shaken and "other" not in shaken
    after = run_program(output_root, neutral)
    assert before[0] == after[0] == 0
    assert (after[1] == before[1]) == same_lines, (before[1], after[1])
