"""Named steps of a run where tests make it fail or wait, through the environment.

    VORN_TEST_FAIL_AT=STEP    the run fails at STEP with an OSError, as a full disk would
    VORN_TEST_PAUSE_AT=STEP   the run says "vorn: paused at STEP" on stderr and waits
                              there until a signal stops it

`step(name)` marks a step; it is also where the run acts on a SIGINT or SIGTERM
(`vorn.interrupts`). The steps, in the order a run meets them:

    copied                  the work tree is complete, nothing shaken yet
    collecting:MODULE       before collecting the modules reached from entry MODULE
    counting:MODULE         before counting references in MODULE (in every pass)
    removing:MODULE         before rewriting MODULE; the modules before it are rewritten
    shaken                  the work tree is shaken, not yet in place
    output-swap             the new output folder is about to replace the old one
                            (which, if it held anything, has just been moved aside)
    in-place-write          a new text has been written beside a file it will replace
    in-place-replace        one more file of the input has been replaced
    in-place-delete         one more file of the input has been deleted
    committed               the shaken tree is in place

The steps from output-swap to in-place-delete only fail, never wait or stop for a
signal: putting the tree into place is not to be left half-done by a signal.
"""

import errno
import os
import time

from vorn import interrupts
from vorn.core_output import real_standard_error

FAIL_VARIABLE = "VORN_TEST_FAIL_AT"
PAUSE_VARIABLE = "VORN_TEST_PAUSE_AT"


class InjectedFault(OSError):
    """The failure a test asked for."""


def step(name):
    """Pass the step `name`: stop on a noted signal, or fail or wait if a test asks to."""
    interrupts.stop_if_interrupted()
    if os.environ.get(FAIL_VARIABLE) == name:
        raise InjectedFault(errno.EIO, f"failure injected at step {name!r}")
    if os.environ.get(PAUSE_VARIABLE) == name:
        print(f"vorn: paused at {name}", file=real_standard_error(), flush=True)
        while True:
            time.sleep(0.01)
            interrupts.stop_if_interrupted()


def failing_at(name):
    """Fail (without the signal check) at a step inside code that must not stop half-way
    for a signal, but may fail half-way as a disk can."""
    if os.environ.get(FAIL_VARIABLE) == name:
        raise InjectedFault(errno.EIO, f"failure injected at step {name!r}")
