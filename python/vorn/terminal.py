"""Colour and progress, only where a person reads them.

Colour is used only when the stream is a terminal and ``NO_COLOR`` is not set (to
anything but the empty string) and ``TERM`` is not ``dumb``; progress is shown on
standard error only when that is a terminal, on one line that is cleared at the end.
"""

import os
import time

_CODES = {"bold": "1", "red": "31", "green": "32", "yellow": "33", "dim": "2"}

PHASE_NAMES = {
    "copy": "copying the input",
    "collect": "collecting the modules reached",
    "count": "counting references",
    "remove": "removing unreferenced code",
    "check": "running the check command",
}


def wants_colour(stream, environment=None):
    environment = os.environ if environment is None else environment
    if environment.get("NO_COLOR", "") != "" or environment.get("TERM") == "dumb":
        return False
    return is_terminal(stream)


def is_terminal(stream):
    try:
        return stream.isatty()
    except (AttributeError, ValueError):
        return False


class Style:
    """Wraps text in terminal colours when `enabled`, and returns it as it is otherwise."""

    def __init__(self, enabled):
        self.enabled = enabled

    def __call__(self, text, style):
        if not self.enabled:
            return text
        return f"\033[{_CODES[style]}m{text}\033[0m"


class Progress:
    """Shows the phase a run is in on one line of `stream`, when that is a terminal: with
    the pass and the modules done of all, for the phases that go module by module."""

    REFRESH_SECONDS = 0.1  # at most this often for the modules done: a terminal is slow

    def __init__(self, stream, enabled=True):
        self.stream = stream
        self.enabled = enabled and is_terminal(stream)
        self.shown = False
        self.last_shown = 0.0
        self.last_step = None

    def __call__(self, phase, done=None, total=None, pass_number=None):
        if not self.enabled:
            return
        now = time.monotonic()
        # A new phase or pass is drawn at once; the modules done within one, now and then.
        step = (phase, pass_number, total is not None)
        if step == self.last_step and done != total and now - self.last_shown < self.REFRESH_SECONDS:
            return
        text = PHASE_NAMES.get(phase, phase)
        if pass_number is not None:
            text += f", pass {pass_number}"
        if total is not None:
            text += f": {done} of {total} modules"
        self.stream.write(f"\r\033[Kvorn: {text} ...")
        self.stream.flush()
        self.shown = True
        self.last_shown = now
        self.last_step = step

    def clear(self):
        if self.shown:
            self.stream.write("\r\033[K")
            self.stream.flush()
            self.shown = False
