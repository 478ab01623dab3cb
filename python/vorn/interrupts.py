"""SIGINT and SIGTERM during a run: noted when they arrive, acted on where it is safe.

A handler that raised at once could raise inside the module lookup that the core calls
back into, and the core takes an exception there for "module not found" and carries
on, so the run would go on with a wrong answer. The handler installed by `noted()`
therefore only notes the signal; the run calls `stop_if_interrupted()` between files
and between steps, which raises `Interrupted` there. Code that must not stop half-way
(putting the finished tree into place, clearing up) simply does not call it, so a
signal arriving meanwhile waits until that code is done.
"""

import contextlib
import signal
import threading

SIGNALS = (signal.SIGINT, signal.SIGTERM)

_received = []


class Interrupted(BaseException):
    """The run was asked to stop by a signal. A BaseException, like KeyboardInterrupt,
    so that no `except Exception` on the way up swallows it."""

    def __init__(self, signal_number):
        super().__init__(signal.Signals(signal_number).name)
        self.signal_number = signal_number

    @property
    def signal_name(self):
        return signal.Signals(self.signal_number).name


@contextlib.contextmanager
def noted():
    """Note SIGINT and SIGTERM instead of acting on them, for the duration of the block.
    Within a block already noting them, this changes nothing (and keeps what was noted).

    Signal handlers belong to the main thread; from any other thread this does nothing
    and signals keep their usual effect."""
    if threading.current_thread() is not threading.main_thread() or signal.getsignal(signal.SIGINT) is _note:
        yield
        return
    _received.clear()
    saved = {number: signal.signal(number, _note) for number in SIGNALS}
    try:
        yield
    finally:
        for number, handler in saved.items():
            signal.signal(number, handler)
        _received.clear()


def _note(signal_number, frame):
    _received.append(signal_number)


def stop_if_interrupted():
    """Raise `Interrupted` for the first signal noted and not yet acted on."""
    if _received:
        raise Interrupted(_received[0])

