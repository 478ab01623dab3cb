"""Syntax errors printed as CPython prints them.

The core reports where a parse error lies as the line and column that ``compile()``
would give (lines split as the tokenizer splits them, ``\\n``, ``\\r\\n``, ``\\r``, and
the column counted in characters from 1). A Python user expects
``path:LINE:COL: SyntaxError: message`` followed by the source line and a caret.
"""

import io
import re
import tokenize
import traceback
from dataclasses import dataclass

# The classes CPython raises for the kinds the core reports.
# The lone surrogates that the "surrogateescape" handler makes of undecodable bytes.
UNDECODED_BYTE = re.compile("[\udc80-\udcff]")

ERROR_CLASSES = {"SyntaxError": SyntaxError, "IndentationError": IndentationError, "TabError": TabError}


@dataclass
class SourceLocation:
    line: int  # from 1
    column: int  # from 1, in characters
    end_line: int
    end_column: int
    text: str  # the whole line holding the start, without its line break


def location_of(source, line, column, end_line, end_column):
    """The location the core gave (lines from 1, columns in characters from 1), with the
    text of its line taken from `source`, the file's bytes; a file in another encoding
    is first decoded as declared."""
    return SourceLocation(line, column, end_line, end_column, _line_text(decode_source(source), line))


def decode_source(source):
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(source).readline)
    except SyntaxError:
        encoding = "utf-8"
    # Bytes that do not decode (allowed in comments) stay one character each, so that
    # the byte offsets still fall where they fell.
    text = source.decode(encoding, errors="surrogateescape")
    return text.removeprefix("\ufeff")


def _line_text(text, line):
    # Not str.splitlines: it also breaks at form feeds and other separators that
    # the tokenizer treats as ordinary characters.
    lines = re.split(r"(?<=\r\n)|(?<=\r)(?!\n)|(?<=\n)", text)
    line_text = re.split(r"\r\n|\r|\n", lines[line - 1], maxsplit=1)[0] if 0 < line <= len(lines) else ""
    # Shown with a replacement character for each byte that did not decode, keeping
    # the caret under the same column.
    return UNDECODED_BYTE.sub("\ufffd", line_text)


def format_syntax_error(path, kind, message, location):
    """``path:LINE:COL: Kind: message``, then the line and caret exactly as CPython's
    traceback module draws them."""
    error_class = ERROR_CLASSES.get(kind, SyntaxError)
    end_column = location.end_column if location.end_line == location.line else 0
    error = error_class(message, (str(path), location.line, location.column, location.text + "\n", location.end_line, end_column))
    drawn = traceback.format_exception_only(error)
    # The first line is CPython's 'File "path", line N'; the last one repeats the
    # message, which the header already gives.
    source_lines = "".join(drawn[1:-1])
    return f"{path}:{location.line}:{location.column}: {kind}: {message}\n{source_lines}".rstrip("\n")
