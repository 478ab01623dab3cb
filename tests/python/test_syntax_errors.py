"""Lines and columns of the core's parse errors, counted as CPython counts them, and
drawn as CPython draws them: the running CPython's own syntax errors are the oracle."""

import traceback

import pytest

import _vorn_rs
from test_driver import needs_core
from vorn.syntax_errors import format_syntax_error, location_of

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


def core_fatal_error(path):
    with pytest.raises(BaseException) as raised:
        _vorn_rs.ReferencesCounter({}, {}, set()).visit_module("mod", path)
    assert type(raised.value).__name__ == "FatalError"
    return raised.value


@needs_core
@pytest.mark.parametrize("source", SOURCES.values(), ids=SOURCES.keys())
def test_location_and_drawing_match_cpython(tmp_path, source):
    with pytest.raises(SyntaxError) as raised:
        compile(source, "pkg/mod.py", "exec")
    error = raised.value
    path = tmp_path / "mod.py"
    path.write_bytes(source)
    core_error = core_fatal_error(path)
    assert (core_error.line, core_error.column) == (error.lineno, error.offset)
    location = location_of(source, core_error.line, core_error.column, core_error.end_line, core_error.end_column)
    assert location.text.rstrip("\r\n") == error.text.rstrip("\r\n").lstrip("\ufeff")
    printed = format_syntax_error("pkg/mod.py", type(error).__name__, error.msg, location)
    header, *drawn = printed.splitlines()
    assert header == f"pkg/mod.py:{error.lineno}:{error.offset}: {type(error).__name__}: {error.msg}"
    # The caret under the same character as CPython's (the span may differ).
    cpython_drawn = "".join(traceback.format_exception_only(error)).splitlines()[1:-1]
    assert drawn[0] == cpython_drawn[0]
    assert drawn[1].index("^") == cpython_drawn[1].index("^")
