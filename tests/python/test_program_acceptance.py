"""The logic of scripts/program_acceptance.py that decides a result: which interpreters a
package admits, which shaken modules count as no longer compiling, and a whole check of
a small program on a package made here (the real packages are installed and run only by
scripts/programs)."""

import sys
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "scripts"))

import program_acceptance  # noqa: E402
from program_acceptance import Program, ShakeOutcome  # noqa: E402


@pytest.mark.parametrize(
    ("specifiers", "version", "admitted"),
    [
        ("", (3, 8, 18), True),
        (">=3.10", (3, 9, 18), False),
        (">=3.10", (3, 10, 13), True),
        (">=3.11.5", (3, 11, 4), False),
        (">=3.11.5", (3, 11, 7), True),
        (">=3.7.0", (3, 8, 18), True),
        (">=3.8, <3.12", (3, 12, 1), False),
        (">=3.8,!=3.9.*", (3, 9, 18), False),
        (">=3.8,!=3.9.*", (3, 10, 13), True),
        ("!=3.10.0", (3, 10, 13), True),
        ("==3.11.*", (3, 11, 7), True),
        ("==3.11.*", (3, 12, 1), False),
        ("~=3.9", (3, 12, 1), True),
        ("~=3.9", (3, 8, 18), False),
        (">3.9", (3, 9, 0), False),
        ("<=3.10", (3, 10, 13), False),
        ("something odd", (3, 8, 18), True),
    ],
)
def test_requires_python_admits(specifiers, version, admitted):
    assert program_acceptance.admits(specifiers, version) is admitted


def test_requires_python_is_read_from_the_distributions_metadata(tmp_path):
    (tmp_path / "some_thing-1.0.dist-info").mkdir()
    (tmp_path / "some_thing-1.0.dist-info" / "METADATA").write_text(
        "Metadata-Version: 2.1\nName: Some.Thing\nVersion: 1.0\nRequires-Python: >=3.10\n\nRequires-Python: no\n"
    )
    assert program_acceptance.requires_python(tmp_path, "some-thing") == ">=3.10"
    assert program_acceptance.requires_python(tmp_path, "other") == ""


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


def test_only_modules_that_compiled_before_and_not_after_are_failures(tmp_path):
    """The running interpreter stands in for an older one: the oracle is its compile()."""
    program = Program("pkg", "pkg", ("pkg",), source="")
    for name, before, after in [
        ("broken_now.py", "x = 1\n", "x = (\n"),
        ("broken_before.py", "x = (\n", "x = ((\n"),
        ("fine.py", "x = 1\n", "x = 2\n"),
        ("unchanged.py", "x = 1\n", "x = 1\n"),
    ]:
        write(tmp_path / "input" / "pkg" / name, before)
        write(tmp_path / "output" / "pkg" / name, after)
    write(tmp_path / "input" / "pkg" / "gone.py", "x = 1\n")
    shakes = [ShakeOutcome(options=(), tree=tmp_path / "output"),
              ShakeOutcome(options=("--drop-unreached",), tree=tmp_path / "output-drop", error="failed")]
    pythons = {(3, 11): ((3, 11, 7), Path(sys.executable))}

    failures, checked = program_acceptance.check_old_pythons(program, tmp_path / "input", shakes, 60, pythons)

    assert checked == ["3.11"]
    assert [(failure.python, failure.tree, failure.path) for failure in failures] == [
        ("3.11", "output", str(Path("pkg") / "broken_now.py")),
    ]
    assert "SyntaxError" in failures[0].error


def test_interpreters_the_package_does_not_admit_are_not_run(tmp_path):
    (tmp_path / "input" / "pkg-1.0.dist-info").mkdir(parents=True)
    (tmp_path / "input" / "pkg-1.0.dist-info" / "METADATA").write_text("Name: pkg\nRequires-Python: >=3.12\n")
    write(tmp_path / "input" / "pkg" / "a.py", "x = 1\n")
    program = Program("pkg", "pkg", ("pkg",), source="")
    missing = tmp_path / "no-python"
    failures, checked = program_acceptance.check_old_pythons(
        program, tmp_path / "input", [], 60, {(3, 11): ((3, 11, 7), missing)}
    )
    assert (failures, checked) == ([], [])


def test_a_program_runs_the_same_after_both_shakes(tmp_path):
    """Program, shakes and comparison end to end on a package written here."""
    folder = tmp_path / "pkg"
    input_root = folder / "input"
    write(input_root / "pkg" / "__init__.py", "from .core import greet\n")
    write(input_root / "pkg" / "core.py", "def greet(name):\n    return f'hello {name}'\n\ndef unused():\n    return 1\n")
    write(input_root / "pkg" / "extra.py", "def other():\n    return 2\n")
    program = Program("pkg", "pkg", ("pkg",), source="import pkg\nprint(pkg.greet('ada'))\n")
    (input_root / "app.py").write_text(program.source)

    before = program_acceptance.run_program(input_root, folder / "run", 60)
    shakes = [program_acceptance.shake_and_run(program, input_root, folder, options, 60)
              for options in ((), ("--drop-unreached",))]

    assert (before.exit_code, before.stdout) == (0, "hello ada\n")
    for shake in shakes:
        assert shake.error == ""
        assert shake.same_as(before)
    size_before = program_acceptance.package_size(input_root, "pkg")
    assert shakes[0].size.files == 3 and shakes[0].size.bytes < size_before.bytes
    assert shakes[1].size.files == 2


def test_a_different_output_or_exit_code_is_a_difference():
    before = program_acceptance.RunResult(0, "a\n", "")
    assert before.same_as(program_acceptance.RunResult(0, "a\n", "other error output"))
    assert not before.same_as(program_acceptance.RunResult(1, "a\n", ""))
    assert not before.same_as(program_acceptance.RunResult(0, "b\n", ""))
    assert not ShakeOutcome(options=(), tree=Path("x"), run=before, error="vorn failed").same_as(before)


def test_error_output_is_compared_without_the_trees_path_and_line_numbers(tmp_path):
    before = program_acceptance.RunResult(0, "", f'{tmp_path}/input/pkg/a.py:12: UserWarning: x\n  File "{tmp_path}/input/pkg/a.py", line 12\n')
    after = program_acceptance.RunResult(0, "", f'{tmp_path}/output/pkg/a.py:9: UserWarning: x\n  File "{tmp_path}/output/pkg/a.py", line 9\n')
    other = program_acceptance.RunResult(0, "", f'{tmp_path}/output/pkg/a.py:9: UserWarning: y\n')
    assert before.error_lines(tmp_path / "input") == after.error_lines(tmp_path / "output")
    assert before.error_lines(tmp_path / "input") != other.error_lines(tmp_path / "output")
