"""Colour and progress, only where a person reads them.

Colour is used only when the stream is a terminal and ``NO_COLOR`` is not set (to
anything but the empty string) and ``TERM`` is not ``dumb``; progress is shown on
standard error only when that is a terminal, on one line that is cleared at the end.
"""

import os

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
    """Shows the phase a run is in on one line of `stream`, when that is a terminal."""

    def __init__(self, stream, enabled=True):
        self.stream = stream
        self.enabled = enabled and is_terminal(stream)
        self.shown = False

    def __call__(self, phase):
        if not self.enabled:
            return
        self.stream.write(f"\r\033[Kvorn: {PHASE_NAMES.get(phase, phase)} ...")
        self.stream.flush()
        self.shown = True

    def clear(self):
        if self.shown:
            self.stream.write("\r\033[K")
            self.stream.flush()
            self.shown = False
