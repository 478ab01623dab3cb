"""Lines and columns of a byte range, counted as CPython counts them: the running
CPython's own syntax errors are the oracle."""

import re
import traceback

import pytest

from vorn.core_errors import parse_core_parse_error, python_exception_in
from vorn.syntax_errors import decode_source, format_syntax_error, locate

# Sources that CPython rejects, with the quirks of line and column counting.
SOURCES = {
    "first line": b"x = = 1\n",
    "non-ascii before": "s = 'é€😀' ?\n".encode(),
    "crlf": b"a = 1\r\nb = 2\r\nc = )\r\n",
    "lone cr": b"a = 1\rb = )\r",
    "form feed": b"\x0cx = 1\n\x0cy = )\n",
    "tab": b"if a:\n\tx = )\n",
    "byte order mark": b"\xef\xbb\xbfx = '\xc3\xa9' )\n",
    "latin-1 declared": "# -*- coding: latin-1 -*-\nx = 'é' )\n".encode("latin-1"),
    "no final newline": b"x = (1,\ny = )",
}


def byte_offset(source, line, column):
    """The offset counted as the core counts it (UTF-8 after any byte order mark) of
    CPython's 1-based `line` and `column`."""
    text = decode_source(source)
    lines = re.split(r"(?<=\r\n)|(?<=\r)(?!\n)|(?<=\n)", text)
    before = "".join(lines[: line - 1]) + lines[line - 1][: column - 1]
    offset = len(before.encode("utf-8"))
    return offset + (3 if source.startswith(b"\xef\xbb\xbf") else 0)


@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
def test_location_and_drawing_match_cpython(source):
    with pytest.raises(SyntaxError) as raised:
        compile(source, "pkg/mod.py", "exec")
    error = raised.value
    start = byte_offset(source, error.lineno, error.offset)
    location = locate(source, start, start + 1)
    assert (location.line, location.column) == (error.lineno, error.offset)
    assert location.text.rstrip("\r\n") == error.text.rstrip("\r\n").lstrip("\ufeff")
    printed = format_syntax_error("pkg/mod.py", type(error).__name__, error.msg, location)
    header, *drawn = printed.splitlines()
    assert header == f"pkg/mod.py:{error.lineno}:{error.offset}: {type(error).__name__}: {error.msg}"
    # The caret under the same character as CPython's (the span may differ).
    cpython_drawn = "".join(traceback.format_exception_only(error)).splitlines()[1:-1]
    assert drawn[0] == cpython_drawn[0]
    assert drawn[1].index("^") == cpython_drawn[1].index("^")


@pytest.mark.parametrize(
    "text, expected",
    [
        (
            'unexpected error where success was required: ParseError { kind: IndentationError, message: "unexpected indent", range: 3..7 }',
            ("IndentationError", "unexpected indent", 3, 7),
        ),
        (
            r'ParseError { kind: SyntaxError, message: "f-string: expecting \"}\"", range: 10..11 }',
            ("SyntaxError", 'f-string: expecting "}"', 10, 11),
        ),
        ("ParseError { start: 1, end: 2 }", None),
        ("counting never settled", None),
    ],
)
def test_core_parse_errors_are_read(text, expected):
    parsed = parse_core_parse_error(text)
    assert (None if parsed is None else (parsed.kind, parsed.message, parsed.start, parsed.end)) == expected


def test_python_exceptions_in_the_core_text_are_read():
    text = (
        "unexpected error where success was required: PythonException { type: <class 'ImportError'>, "
        "value: ImportError('attempted relative import beyond top-level package'), traceback: None }"
    )
    assert python_exception_in(text) == "ImportError: attempted relative import beyond top-level package"
    assert python_exception_in("ParseError { kind: SyntaxError, message: \"x\", range: 1..2 }") is None
