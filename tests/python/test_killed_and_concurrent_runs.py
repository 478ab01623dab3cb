"""Runs that are killed, stopped half-way, or meet another run on the same folders.

Each test runs `vorn` in its own process on the stand-in core (fake_core_vorn.py) and
kills it (VORN_TEST_KILL_AT) or stops it (VORN_TEST_STOP_AT) at a step, then looks
at what it left and at what the next run makes of it.
"""

import os
import signal
import subprocess
import sys
from pathlib import Path

import pytest

import fake_core
from test_command_line import read_report
from test_driver import APP, EXAMPLE, make_tree, needs_core, run_greeter, snapshot
from vorn.common import module_spec
from vorn.driver import EXIT_BAD_INPUT, EXIT_FAILED, EXIT_OK, ShakeOptions, shake
from vorn.fault_injection import KILL_VARIABLE, STOP_VARIABLE
from vorn.folder_lock import FolderBusy, FolderLock

RUNNER = Path(__file__).resolve().parent / "fake_core_vorn.py"


@pytest.fixture(autouse=True)
def restore_roots():
    yield
    module_spec.configure_roots(None)


def vorn_command(tree, *target):
    return [sys.executable, str(RUNNER), "shake", str(tree), "app.cli", "-q", *target]


def run_vorn(tree, *target, **environment):
    return subprocess.run(
        vorn_command(tree, *target), capture_output=True, text=True, env=dict(os.environ, **environment), timeout=120
    )


def start_vorn(tree, *target, **environment):
    return subprocess.Popen(
        vorn_command(tree, *target),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=dict(os.environ, **environment),
    )


def read_until_stopped(process, step):
    """Wait until `process` has said it stops at `step` and has stopped."""
    assert process.stderr.readline() == f"vorn: stopped at {step}\n"
    _, status = os.waitpid(process.pid, os.WUNTRACED)
    assert os.WIFSTOPPED(status)


def stray_files(folder):
    """Whatever a run of vorn left below `folder` of its own."""
    return sorted(path for path in folder.rglob("*") if ".vorn" in path.name)


def shaken(tmp_path, files=APP, name="expected"):
    """The tree as a run in place that succeeds leaves it."""
    tree = make_tree(tmp_path / name, files)
    shake(ShakeOptions(input_root=tree, entry_modules=["app.cli"], in_place=True), core=fake_core.FakeCore())
    return snapshot(tree)


# Killed in place. The shake replaces app/core.py, then deletes app/extra.py and
# app/sub/deep.py; each step, and what the next run does with what the killed one left.
KILLED_IN_PLACE = {
    "copied": "had changed nothing",
    "shaken": "had changed nothing",
    "in-place-write": "had changed nothing",
    "in-place-journal": "was rolled back",
    "in-place-replace": "was rolled back",
    "in-place-delete@1": "was rolled back",
    "in-place-delete@2": "was rolled back",
    "in-place-applied": "was finished",
}


@pytest.mark.parametrize("step", KILLED_IN_PLACE)
def test_a_run_killed_in_place_is_rolled_back_or_finished_by_the_next_run(tmp_path, step):
    tree = make_tree(tmp_path / "input", APP)
    old, new = snapshot(tree), shaken(tmp_path)
    killed = run_vorn(tree, "--in-place", **{KILL_VARIABLE: step})
    assert killed.returncode == -signal.SIGKILL
    assert (tree / ".vorn-work").is_dir()
    # The next run on the input, whatever it is asked, first repairs the input.
    looked_at = run_vorn(tree, "--dry-run")
    assert looked_at.returncode == EXIT_OK, looked_at.stderr
    outcome = KILLED_IN_PLACE[step]
    said = f"an interrupted run {outcome} in {tree.resolve()}" if "nothing" in outcome else f"an interrupted run on {tree.resolve()} {outcome}"
    assert looked_at.stderr.startswith(f"vorn: {said}")
    assert snapshot(tree) == (new if outcome == "was finished" else old)
    assert stray_files(tmp_path) == []
    again = run_vorn(tree, "--in-place")
    assert again.returncode == EXIT_OK, again.stderr
    assert again.stderr == ""
    assert snapshot(tree) == new
    assert stray_files(tmp_path) == []


def test_the_report_of_a_run_says_what_it_repaired(tmp_path):
    tree = make_tree(tmp_path / "input", APP)
    new = shaken(tmp_path)
    assert run_vorn(tree, "--in-place", **{KILL_VARIABLE: "in-place-delete"}).returncode == -signal.SIGKILL
    again = run_vorn(tree, "--in-place", "--report", str(tmp_path / "report.json"))
    assert again.returncode == EXIT_OK, again.stderr
    recovered = read_report(tmp_path / "report.json")["recovered"]
    assert recovered == [f"an interrupted run on {tree.resolve()} was rolled back: the input is as it was"]
    assert again.stderr == f"vorn: {recovered[0]}\n"
    assert snapshot(tree) == new


# Killed with an output folder that --force replaces, with and without an exchange in
# one step: after the next run, OUT holds the new tree and nothing else is left.
KILLED_WITH_OUTPUT = [
    ("copied", True, "had not changed"),
    ("shaken", True, "had not changed"),
    ("output-swap", True, "had not changed"),
    ("committed", True, "was finished"),
    ("output-swap", False, "had not changed"),
    ("output-swap-halfway", False, "new"),
    ("committed", False, "was finished"),
]


@pytest.mark.parametrize(
    "step, exchange, outcome",
    KILLED_WITH_OUTPUT,
    ids=[f"{step}-{'exchange' if exchange else 'two renames'}" for step, exchange, _ in KILLED_WITH_OUTPUT],
)
def test_a_run_killed_while_replacing_the_output_is_repaired_by_the_next_run(tmp_path, step, exchange, outcome):
    tree = make_tree(tmp_path / "input", APP)
    output = make_tree(tmp_path / "out", {"old.py": "old\n"})
    new = shaken(tmp_path)
    environment = {} if exchange else {"VORN_TEST_NO_EXCHANGE": "1"}
    killed = run_vorn(tree, "-o", str(output), "--force", **{KILL_VARIABLE: step}, **environment)
    assert killed.returncode == -signal.SIGKILL
    # Cut between the two renames, the old OUT is aside and the new one not yet in place.
    assert output.exists() == (step != "output-swap-halfway")
    again = run_vorn(tree, "-o", str(output), "--force", **environment)
    assert again.returncode == EXIT_OK, again.stderr
    assert again.stderr.startswith("vorn: an interrupted run") and outcome in again.stderr.splitlines()[0]
    assert snapshot(output) == new
    assert sorted(path.name for path in tmp_path.iterdir()) == ["expected", "input", "out"]
    assert stray_files(tmp_path) == []


# Two runs on the same folders.

CONCURRENT = {"in place": ["--in-place"], "output": ["-o", "OUT"]}


@pytest.mark.parametrize("target", CONCURRENT)
def test_a_second_run_on_the_same_folder_stops_at_once(tmp_path, target):
    tree = make_tree(tmp_path / "input", APP)
    new = shaken(tmp_path)
    arguments = [str(tmp_path / "out") if argument == "OUT" else argument for argument in CONCURRENT[target]]
    first = start_vorn(tree, *arguments, **{STOP_VARIABLE: "copied"})
    try:
        read_until_stopped(first, "copied")
        second = run_vorn(tree, *arguments)
        what = f"the input {tree.resolve()}" if target == "in place" else f"the output folder {(tmp_path / 'out').resolve()}"
        assert second.stderr == f"vorn: another vorn run (process {first.pid}) is working on {what}; wait for it to end\n"
        assert second.returncode == EXIT_BAD_INPUT
        first.send_signal(signal.SIGCONT)
        out, err = first.communicate(timeout=60)
    finally:
        if first.poll() is None:
            first.kill()
    assert (first.returncode, err) == (EXIT_OK, "")
    assert snapshot(tree if target == "in place" else tmp_path / "out") == new
    assert stray_files(tmp_path) == []


# A file of the input edited while a run in place puts its files into place: it is not
# overwritten, and nothing else is changed either.


def append(path):
    with open(path, "a") as file:
        file.write("def edited_meanwhile\n")


def replace_keeping_the_time(path):
    # As an editor saves: a new file renamed over the old, here with its size and time.
    status = path.stat()
    temporary = path.with_name(path.name + ".saving")
    temporary.write_bytes(path.read_bytes().upper())
    os.utime(temporary, ns=(status.st_atime_ns, status.st_mtime_ns))
    os.replace(temporary, path)


EDITS = [
    ("in-place-journal", "app/core.py", append),
    ("in-place-journal", "app/core.py", replace_keeping_the_time),
    ("in-place-journal", "app/extra.py", append),
    ("in-place-replace", "app/sub/deep.py", append),
]


@pytest.mark.parametrize("step, edited, edit", EDITS, ids=[f"{s}-{p}-{e.__name__}" for s, p, e in EDITS])
def test_a_file_edited_while_the_input_is_rewritten_is_kept_and_stops_the_run(tmp_path, step, edited, edit):
    tree = make_tree(tmp_path / "input", APP)
    run = start_vorn(tree, "--in-place", **{STOP_VARIABLE: step})
    try:
        read_until_stopped(run, step)
        edit(tree / edited)
        expected = {**snapshot(make_tree(tmp_path / "as-it-was", APP)), Path(edited): (tree / edited).read_bytes()}
        run.send_signal(signal.SIGCONT)
        out, err = run.communicate(timeout=60)
    finally:
        if run.poll() is None:
            run.kill()
    assert run.returncode == EXIT_FAILED
    assert err == f"vorn: {tree.resolve() / edited} changed during the run; the input is left as it was (run again)\n"
    assert snapshot(tree) == expected
    assert stray_files(tmp_path) == []


@needs_core
@pytest.mark.parametrize("step", ["in-place-replace@1", "in-place-delete@1", "in-place-applied"])
def test_the_example_killed_half_way_in_place_runs_as_before_once_repaired(tmp_path, step):
    tree = tmp_path / "input"
    subprocess.run(["cp", "-r", str(EXAMPLE), str(tree)], check=True)
    before = snapshot(tree)
    vorn = [sys.executable, "-m", "vorn", "shake", str(tree), "greeter.cli", "-q"]
    environment = dict(os.environ, PYTHONPATH=str(RUNNER.parents[2] / "python"))
    killed = subprocess.run([*vorn, "--in-place"], env={**environment, KILL_VARIABLE: step}, capture_output=True)
    assert killed.returncode == -signal.SIGKILL
    assert subprocess.run([*vorn, "--dry-run"], env=environment, capture_output=True).returncode == EXIT_OK
    if step != "in-place-applied":
        assert snapshot(tree) == before
    assert run_greeter(tree, "ada") == "HELLO, ADA!\n"
    assert stray_files(tmp_path) == []


def test_a_file_edited_after_a_killed_run_replaced_it_is_kept_by_the_roll_back(tmp_path):
    tree = make_tree(tmp_path / "input", APP)
    old = snapshot(tree)
    assert run_vorn(tree, "--in-place", **{KILL_VARIABLE: "in-place-delete"}).returncode == -signal.SIGKILL
    append(tree / "app/core.py")  # replaced by the killed run, then edited
    edited = (tree / "app/core.py").read_bytes()
    looked_at = run_vorn(tree, "--dry-run")
    assert looked_at.returncode == EXIT_OK
    assert looked_at.stderr.splitlines()[0] == (
        f"vorn: an interrupted run on {tree.resolve()} was rolled back: the input is as it was"
        f" except for files changed since, left as they are: {tree.resolve() / 'app/core.py'}"
    )
    assert snapshot(tree) == {**old, Path("app/core.py"): edited}
    assert stray_files(tmp_path) == []


def test_a_folder_lock_is_taken_once_and_keeps_the_record_of_a_holder_that_died(tmp_path):
    path = tmp_path / "lock"
    first = FolderLock.take(path, "the folder")
    with pytest.raises(FolderBusy, match=f"another vorn run \\(process {os.getpid()}\\) is working on the folder"):
        FolderLock.take(path, "the folder")
    first.write_record({"swap": 7})
    os.close(first.descriptor)  # its process died: the file stays, the lock goes
    second = FolderLock.take(path, "the folder")
    assert second.previous_record == {"pid": os.getpid(), "swap": 7}
    second.release()
    assert not path.exists()
    third = FolderLock.take(path, "the folder")
    assert third.previous_record == {}
    third.release()


def test_what_an_in_place_run_takes_of_its_input_is_taken_after_the_repair(tmp_path):
    # Killed after replacing app/core.py: the next run's check and diff must see the input
    # as it was, not the half-shaken one, and so runs only once it holds the input.
    tree = make_tree(tmp_path / "input", APP)
    original_core = (tree / "app/core.py").read_text()
    assert run_vorn(tree, "--in-place", **{KILL_VARIABLE: "in-place-delete"}).returncode == -signal.SIGKILL
    assert (tree / "app/core.py").read_text() != original_core
    check = 'cat "${PYTHONPATH%%:*}/app/core.py"'
    again = run_vorn(tree, "--in-place", "--diff", "--check", check, "--report", str(tmp_path / "report.json"))
    assert again.returncode == EXIT_OK, again.stderr
    assert read_report(tmp_path / "report.json")["check"]["input"]["stdout"] == original_core
    assert "-def dead\n" in again.stdout
