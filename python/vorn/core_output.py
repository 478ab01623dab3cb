"""Holding back what the core writes to the process's standard error.

When the core stops, it writes a diagnostic for its developers straight to file
descriptor 2 (the source file, line and function of the core where it stopped) before
raising. A user should see the error as vorn words it instead, so the command line
runs the core with descriptor 2 pointed at a temporary file, keeps the core's lines
for ``--debug`` and passes everything else written there on unchanged.
"""

import os
import sys
import tempfile
from contextlib import contextmanager

# Lines the core writes for its own developers.
CORE_DIAGNOSTIC_PREFIXES = ("vorn: fatal error at ", "vorn: a fatal error escaped the boundary")


# The stream on the real standard error while descriptor 2 is held, else None.
_terminal = None


def real_standard_error():
    """A stream that reaches the user's standard error even while it is held."""
    return _terminal or sys.stderr


class HeldOutput:
    def __init__(self):
        self.core_lines = []  # the core's diagnostics, for --debug
        self.other_text = ""  # anything else written to descriptor 2 meanwhile
        self.terminal = None  # a text stream on the real standard error, while held


@contextmanager
def hold_standard_error():
    """Point descriptor 2 at a temporary file while the block runs. The yielded object
    has `terminal`, a stream on the real standard error for progress; after the
    block, `core_lines` and `other_text` hold what was written."""
    global _terminal
    held = HeldOutput()
    try:
        sys.stderr.flush()
        saved = os.dup(2)
    except (OSError, ValueError, AttributeError):
        # No usable descriptor 2 (closed, or stderr replaced): nothing to hold.
        held.terminal = sys.stderr
        yield held
        return
    with tempfile.TemporaryFile() as spool:
        os.dup2(spool.fileno(), 2)
        held.terminal = os.fdopen(os.dup(saved), "w", encoding=sys.stderr.encoding or "utf-8", errors="replace")
        _terminal = held.terminal
        try:
            yield held
        finally:
            _terminal = None
            # Also when the run stops: what was written is sorted before the error goes on.
            try:
                sys.stderr.flush()
            except (OSError, ValueError):
                pass
            held.terminal.close()
            os.dup2(saved, 2)
            os.close(saved)
            spool.seek(0)
            sort_lines(held, spool.read().decode("utf-8", errors="replace"))


def sort_lines(held, text):
    other = []
    for line in text.splitlines(keepends=True):
        (held.core_lines if line.startswith(CORE_DIAGNOSTIC_PREFIXES) else other).append(line)
    held.other_text = "".join(other)
