"""Calling the core on one module, with its failures turned into errors for the user.

The core stops with a `FatalError` whose attributes say what failed (`kind`, `path`,
the position, `message`, ...); its text, in the core's own terms, is kept for
``--debug``."""

from pathlib import Path

from vorn import fault_injection
from vorn.errors import ShakeError, SourceSyntaxError

# The kinds of a module whose source does not parse: the classes CPython raises for it.
PARSE_ERROR_KINDS = frozenset({"SyntaxError", "IndentationError", "TabError"})
# The kinds whose message is a Python exception, "ImportError: ...".
PYTHON_EXCEPTION_KINDS = frozenset({"lookup_failed", "import_error"})


def run_on_module(doing, method, name, path):
    """`method(name, path)`, turning the core's failures into a `ShakeError` that
    names the file."""
    fault_injection.step(f"{doing.split()[0]}:{name}")
    try:
        return method(name, path)
    except OSError as error:
        reason = error.strerror or str(error)
        raise ShakeError(f"{doing} module {name!r} failed: {reason}", path=path) from error
    except BaseException as error:
        if not is_fatal_error(error):
            raise
        text = fatal_error_text(error)
        if error.kind in PARSE_ERROR_KINDS:
            raise syntax_error_of(error, Path(error.path or path)) from error
        raise ShakeError(f"{doing} module {name!r} failed{reason_of(error)}", path=path, debug=text) from error


def syntax_error_of(error, path):
    return SourceSyntaxError(
        path, error.kind, error.message, error.line, error.column, error.end_line, error.end_column,
        debug=fatal_error_text(error),
    )


def reason_of(error):
    """": ImportError: ..." when a Python exception stopped the core; nothing otherwise,
    as the rest of the core's text is for its developers (shown with --debug)."""
    return f": {error.message}" if error.kind in PYTHON_EXCEPTION_KINDS and error.message else ""


def is_fatal_error(error):
    # The core's FatalError derives from BaseException so that it travels to the top
    # like SystemExit; the core does not export the class, which is known by its full name.
    kind = type(error)
    return kind.__module__ == "_vorn_rs" and kind.__qualname__ == "FatalError" and not isinstance(error, Exception)


def fatal_error_text(error):
    return str(error.args[0]) if error.args else type(error).__name__
