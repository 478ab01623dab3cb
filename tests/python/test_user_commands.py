"""The user's commands (--trace, --check) as a user runs them: ``python -m vorn`` in a
subprocess with the real core. Both run through the shell in the current folder; a check
that fails on the input fails the run; a signal to vorn stops the command's whole process
group at once."""

import json
import os
import shlex
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

from test_driver import make_tree
from vorn.errors import EXIT_BAD_INPUT, EXIT_CHECK_DIFFERS, EXIT_OK

VORN = [sys.executable, "-m", "vorn"]
PACKAGE_PATH = str(Path(__file__).resolve().parents[2] / "python")

APP = {
    "app/__init__.py": "",
    "app/main.py": "from app.core import used\n\nprint(used())\n",
    "app/core.py": "def used():\n    return 'used'\n\n\ndef dead():\n    return 'dead'\n",
}


def snapshot(root):
    return {path.relative_to(root).as_posix(): path.read_bytes() for path in sorted(root.rglob("*")) if path.is_file()}


def environment():
    path = [PACKAGE_PATH, *filter(None, [os.environ.get("PYTHONPATH")])]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(path))


def vorn(*arguments, cwd):
    return subprocess.run([*VORN, *map(str, arguments)], capture_output=True, text=True, cwd=cwd, env=environment())


@pytest.fixture
def project(tmp_path):
    """A project folder holding a script of its own and, in `src`, the package."""
    make_tree(tmp_path / "project/src", APP)
    (tmp_path / "project/run.py").write_text("import app.main\n")
    return tmp_path / "project"


# ----- Where the commands run, and a check that fails on the input -----


def test_trace_and_check_run_in_the_current_folder_so_one_command_serves_both(project):
    # run.py lies in the current folder, in neither tree.
    command = shlex.join([sys.executable, "run.py"])
    report = project / "report.json"
    result = vorn("shake", "src", "app.main", "-o", "out", "--trace", command, "--check", command, "--check-output",
                  "--report", report, cwd=project)
    assert result.returncode == EXIT_OK, result.stderr
    check = json.loads(report.read_text())["check"]
    assert check["input"] == check["output"] == {"exit_code": 0, "stdout": "used\n"}
    assert check["passed"] is True and check["allow_failure"] is False


MISTYPED = "pyhton -m app.main"  # exit code 127 on both sides


@pytest.mark.parametrize("mode", ["output", "dry-run", "in-place"])
def test_a_check_that_fails_on_the_input_fails_the_run(project, mode):
    arguments = {"output": ["-o", "out"], "dry-run": ["--dry-run"], "in-place": ["--in-place"]}[mode]
    before = snapshot(project / "src")
    result = vorn("shake", "src", "app.main", *arguments, "--check", MISTYPED, "--report", "r.json", cwd=project)
    assert result.returncode == EXIT_CHECK_DIFFERS, result.stderr
    assert f"check {MISTYPED!r} fails on the input (exit code 127)" in result.stderr
    assert "not found" in result.stderr  # what the shell said
    assert "--check-allow-failure" in result.stderr
    if mode == "in-place":
        # Checked before the input is changed: nothing is.
        assert snapshot(project / "src") == before
        assert "the input" in result.stderr and "is as it was" in result.stderr
    else:
        check = json.loads((project / "r.json").read_text())["check"]
        assert check["input"]["exit_code"] == check["output"]["exit_code"] == 127
        assert (check["same"], check["passed"]) == (True, False)
        assert "fails on the input (exit code 127)" in result.stdout


@pytest.mark.parametrize("mode", ["output", "in-place"])
def test_a_check_expected_to_fail_is_compared_as_before(project, mode):
    arguments = {"output": ["-o", "out"], "in-place": ["--in-place"]}[mode]
    result = vorn("shake", "src", "app.main", *arguments, "--check", MISTYPED, "--check-allow-failure", "--report", "r.json",
                  cwd=project)
    assert result.returncode == EXIT_OK, result.stderr
    check = json.loads((project / "r.json").read_text())["check"]
    assert (check["passed"], check["allow_failure"]) == (True, True)
    if mode == "in-place":
        return
    # Failing differently still fails.
    fails_when_shaken = shlex.join([sys.executable, "-c", "import sys, app.core; sys.exit(1 if hasattr(app.core, 'dead') else 2)"])
    result = vorn("shake", "src", "app.main", "-o", "out2", "--check", fails_when_shaken, "--check-allow-failure", cwd=project)
    assert result.returncode == EXIT_CHECK_DIFFERS, result.stderr


def test_allow_failure_needs_a_check(project):
    result = vorn("shake", "src", "app.main", "-o", "out", "--check-allow-failure", cwd=project)
    assert result.returncode == EXIT_BAD_INPUT
    assert result.stderr == "vorn: --check-allow-failure needs --check COMMAND\n"


# ----- Signals while a command runs -----


def live_members(group):
    """The processes of process group `group` that have not ended (zombies aside)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        state, process_group = fields[0], int(fields[2])
        if process_group == group and state != "Z":
            members.append(int(entry))
    return members


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def sleeping_command(pid_file, first_run_marker=None):
    """A command that writes its process group's number and then sleeps, in a shell that
    outlives the sleep's start (so that the group holds two processes). With
    `first_run_marker`, the first run (on the input) ends at once and the second sleeps."""
    sleeper = f"echo $$ > {shlex.quote(str(pid_file))}; sleep 300; true"
    if first_run_marker is None:
        return sleeper
    marker = shlex.quote(str(first_run_marker))
    return f"if [ -e {marker} ]; then {sleeper}; else touch {marker}; fi"


# (arguments, which run sleeps, what is left)
INTERRUPTED_RUNS = {
    "check on the output": (["-o", "out"], "output", "out complete"),
    "check on the output, dry run": (["--dry-run"], "output", "nothing"),
    "check on the input, in place": (["--in-place"], "input", "input as it was"),
    "trace": (["-o", "out"], "trace", "nothing"),
}


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
@pytest.mark.parametrize("arguments, sleeps, left", INTERRUPTED_RUNS.values(), ids=INTERRUPTED_RUNS.keys())
def test_a_signal_during_a_command_stops_its_group_and_the_run_at_once(project, tmp_path, arguments, sleeps, left, signal_number):
    pid_file = tmp_path / "group"
    if sleeps == "trace":
        command = ["--trace", sleeping_command(pid_file)]
    else:
        command = ["--check", sleeping_command(pid_file, None if sleeps == "input" else tmp_path / "first-run")]
    before = snapshot(project / "src")
    temporary = tmp_path / "tmp"  # where a dry run's copy and the trace's files go
    temporary.mkdir()
    process = subprocess.Popen(
        [*VORN, "shake", "src", "app.main", *arguments, *command, "--report", "r.json"],
        cwd=project, env=dict(environment(), TMPDIR=str(temporary)), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True,
    )
    try:
        assert wait_for(lambda: pid_file.exists() and pid_file.read_text().strip(), 60), "the command did not start"
        group = int(pid_file.read_text())
        assert live_members(group)
        process.send_signal(signal_number)
        # The command sleeps for 300 seconds: vorn stops long before it would end.
        stdout, stderr = process.communicate(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    assert process.returncode == 128 + signal_number, stderr
    assert f"interrupted by {signal.Signals(signal_number).name}" in stderr
    assert wait_for(lambda: not live_members(group), 10), "the command's processes outlived the run"
    assert not (project / "r.json").exists()
    assert snapshot(project / "src") == before
    # No work folder of the run is left anywhere in the project.
    leftovers = sorted(path.name for path in project.iterdir() if path.name not in ("src", "run.py", "out"))
    assert leftovers == [] and os.listdir(temporary) == []
    if left == "out complete":
        assert "out is complete" in stderr.replace(str((project / "out").resolve()), "out")
        assert "def dead" not in (project / "out/app/core.py").read_text()
    else:
        assert not (project / "out").exists()
