"""Reading the text of the core's fatal errors.

The core stops with a `FatalError` whose text describes the failure in the core's own
terms, for example
``unexpected error where success was required: ParseError { kind: SyntaxError, message:
"invalid syntax", range: 16..17 }``. The parts a user needs are taken out here; the whole
text stays available for ``--debug``.
"""

import re

PARSE_ERROR = re.compile(
    r'ParseError \{ kind: (?P<kind>\w+), message: "(?P<message>(?:[^"\\]|\\.)*)", range: (?P<start>\d+)\.\.(?P<end>\d+) \}'
)
_ESCAPE = re.compile(r"\\(.)")


class CoreParseError:
    __slots__ = ("kind", "message", "start", "end")

    def __init__(self, kind, message, start, end):
        self.kind: str = kind
        self.message: str = message
        self.start: int = start
        self.end: int = end


def parse_core_parse_error(text):
    """The parse error described in the core's `text`, or None if it describes none."""
    match = PARSE_ERROR.search(text)
    if match is None:
        return None
    message = _ESCAPE.sub(lambda escaped: escaped.group(1), match["message"])
    return CoreParseError(match["kind"], message, int(match["start"]), int(match["end"]))


PYTHON_EXCEPTION = re.compile(
    r"PythonException \{ type: <class '(?P<type>[\w.]+)'>, value: [\w.]+\((?P<quote>['\"])(?P<message>.*?)(?P=quote)\)"
)


def python_exception_in(text):
    """``ImportError: message`` for a Python exception that stopped the core, or None."""
    match = PYTHON_EXCEPTION.search(text)
    if match is None:
        return None
    return f"{match['type']}: {match['message']}"
