"""Named steps of a run where tests make it fail, wait or die, through the environment.

    VORN_TEST_FAIL_AT=STEP    the run fails at STEP with an OSError, as a full disk would
    VORN_TEST_PAUSE_AT=STEP   the run says "vorn: paused at STEP" on stderr and waits
                              there until a signal stops it
    VORN_TEST_KILL_AT=STEP    the run kills itself at STEP with SIGKILL, as a power cut
                              would end it: nothing is cleared up
    VORN_TEST_STOP_AT=STEP    the run says "vorn: stopped at STEP" on stderr and stops
                              itself with SIGSTOP; a SIGCONT lets it go on from there

STEP names every passing of the step; "STEP@N" only the Nth in the run. A variable may
name several steps, separated by commas.

`step(name)` marks a step; it is also where the run acts on a SIGINT or SIGTERM
(`vorn.interrupts`). The steps, in the order a run meets them:

    copied                  the work tree is complete, nothing shaken yet
    collecting:MODULE       before collecting the modules reached from entry MODULE
    counting:MODULE         before counting references in MODULE (in every pass)
    removing:MODULE         before rewriting MODULE; the modules before it are rewritten
    shaken                  the work tree is shaken, not yet in place
    output-swap             the new output folder is about to replace the old one
    output-swap-halfway     without an exchange in one step: the old output folder has
                            just been moved aside, the new one is not yet in its place
    in-place-write          a new text has been written into the work folder
    in-place-journal        the journal of the changes is on disk, nothing changed yet
    in-place-replace        one more file of the input has been replaced
    in-place-delete         one more file of the input has been deleted
    in-place-applied        every file is replaced or deleted, and the journal says so
    in-place-roll-back      the input is about to be rolled back (also by a later run)
    committed               the shaken tree is in place

The steps from output-swap to in-place-applied never wait or stop for a signal:
putting the tree into place is not to be left half-done by a signal. They may fail,
as a disk can, or die.
"""

import errno
import os
import signal
import time

from vorn import interrupts
from vorn.core_output import real_standard_error

FAIL_VARIABLE = "VORN_TEST_FAIL_AT"
PAUSE_VARIABLE = "VORN_TEST_PAUSE_AT"
KILL_VARIABLE = "VORN_TEST_KILL_AT"
STOP_VARIABLE = "VORN_TEST_STOP_AT"

_times_passed = {}


class InjectedFault(OSError):
    """The failure a test asked for."""


def start_run():
    """Count the passings of each step from here on."""
    _times_passed.clear()


def step(name):
    """Pass the step `name`: stop on a noted signal, or fail, wait or die if a test asks to."""
    interrupts.stop_if_interrupted()
    asked = _asked_at(name)
    _fail_or_die(name, asked)
    if PAUSE_VARIABLE in asked:
        print(f"vorn: paused at {name}", file=real_standard_error(), flush=True)
        while True:
            time.sleep(0.01)
            interrupts.stop_if_interrupted()


def failing_at(name):
    """Fail or die (without the signal check) at a step inside code that must not stop
    half-way for a signal, but may fail half-way as a disk can, or be killed."""
    _fail_or_die(name, _asked_at(name))


def _fail_or_die(name, asked):
    if FAIL_VARIABLE in asked:
        raise InjectedFault(errno.EIO, f"failure injected at step {name!r}")
    if KILL_VARIABLE in asked:
        os.kill(os.getpid(), signal.SIGKILL)
    if STOP_VARIABLE in asked:
        print(f"vorn: stopped at {name}", file=real_standard_error(), flush=True)
        os.kill(os.getpid(), signal.SIGSTOP)


def _asked_at(name):
    """The variables that ask for something at this passing of step `name`."""
    asked = [variable for variable in (FAIL_VARIABLE, PAUSE_VARIABLE, KILL_VARIABLE, STOP_VARIABLE) if variable in os.environ]
    if not asked:
        return ()
    count = _times_passed[name] = _times_passed.get(name, 0) + 1
    return {variable for variable in asked if {name, f"{name}@{count}"} & set(os.environ[variable].split(","))}
