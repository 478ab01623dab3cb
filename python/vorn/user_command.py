"""Running a command of the user's (``--trace``, ``--check``): through the shell, in the
current folder, in a process group of its own.

The group is the command's and everything it starts, so that the run can stop them
together: on a timeout, and when vorn itself receives SIGINT or SIGTERM. Such a signal is
noted (`vorn.interrupts`) while the command runs; the wait notices it within
`POLL_SECONDS`, passes it on to the group, gives the group `GRACE_SECONDS` to end as it
would on Ctrl-C (a test runner prints its summary), kills what is left, and raises
`Interrupted`. So Ctrl-C stops a run at once rather than when the command ends.
"""

import os
import signal
import subprocess
import time

from vorn import interrupts

POLL_SECONDS = 0.05
GRACE_SECONDS = 3.0
# How much of the output of a failed command a message shows.
OUTPUT_TAIL_LINES = 20


class CommandTimedOut(Exception):
    """The command ran longer than its timeout; it and its group were stopped."""


class CommandOutput:
    __slots__ = ("exit_code", "stdout", "stderr")

    def __init__(self, exit_code, stdout, stderr):
        self.exit_code: int = exit_code
        self.stdout: bytes = stdout
        self.stderr: bytes = stderr  # empty when it went to standard output


def run_user_command(command, environment, timeout=None, merge_stderr=False):
    """Run `command` through the shell in the current folder with `environment`, and
    return its `CommandOutput` once it ends. Raises `CommandTimedOut` after `timeout`
    seconds (None: no limit), `Interrupted` when vorn receives SIGINT or SIGTERM."""
    deadline = None if timeout is None else time.monotonic() + timeout
    with interrupts.noted():
        with subprocess.Popen(
            command,
            shell=True,
            env=environment,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT if merge_stderr else subprocess.PIPE,
            start_new_session=True,  # a group (and session) of its own, led by the shell
        ) as process:
            try:
                stdout, stderr = _wait(process, deadline, timeout)
            except interrupts.Interrupted as interrupt:
                _end_group(process, interrupt.signal_number)
                raise
            except BaseException:
                _end_group(process, None)
                raise
    return CommandOutput(process.returncode, stdout or b"", stderr or b"")


def _wait(process, deadline, timeout):
    """The command's output once it ends; raises `Interrupted` for a signal noted
    meanwhile, `CommandTimedOut` at the `deadline`."""
    while True:
        try:
            return process.communicate(timeout=POLL_SECONDS)
        except subprocess.TimeoutExpired:
            pass
        interrupts.stop_if_interrupted()
        if deadline is not None and time.monotonic() >= deadline:
            raise CommandTimedOut(f"did not finish within {timeout:g} seconds; it was stopped")


def _end_group(process, signal_number):
    """Pass `signal_number` on to the command's group and let it end within the grace
    time; then (or at once, for None) kill the group."""
    if signal_number is not None and _signal_group(process, signal_number):
        try:
            process.wait(GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            pass
    _signal_group(process, signal.SIGKILL)
    process.wait()


def _signal_group(process, signal_number):
    """Send `signal_number` to the command's group; False when the group is gone."""
    try:
        os.killpg(process.pid, signal_number)
    except ProcessLookupError:
        return False
    except PermissionError:
        return False  # only zombies left in it, on some systems
    return True


def output_tail(text):
    """The last lines of a command's output, for a message ("" when there are none)."""
    lines = text.rstrip().splitlines()[-OUTPUT_TAIL_LINES:]
    return "; its last output:\n" + "\n".join(lines) if lines else ""
