"""Calling the core on one module, with its failures turned into errors for the user.

The core stops with a `FatalError` whose text is in the core's own terms; the parts a
user needs are taken out (`vorn.core_errors`), the whole text kept for ``--debug``."""

from pathlib import Path

from vorn import fault_injection
from vorn.core_errors import parse_core_parse_error, python_exception_in
from vorn.errors import ShakeError, SourceSyntaxError


def run_on_module(doing, method, name, path):
    """Call `method(name, path)`, turning the core's failures into a `ShakeError` that
    names the file."""
    fault_injection.step(f"{doing.split()[0]}:{name}")
    try:
        method(name, path)
    except OSError as error:
        reason = error.strerror or str(error)
        raise ShakeError(f"{doing} module {name!r} failed: {reason}", path=path) from error
    except BaseException as error:
        if not is_fatal_error(error):
            raise
        text = fatal_error_text(error)
        parse_error = parse_core_parse_error(text)
        if parse_error is not None:
            raise SourceSyntaxError(
                Path(path), parse_error.kind, parse_error.message, parse_error.start, parse_error.end, debug=text
            ) from error
        raise ShakeError(f"{doing} module {name!r} failed{reason_of(text)}", path=path, debug=text) from error


def reason_of(core_text):
    """": ImportError: ..." when a Python exception stopped the core; nothing otherwise,
    as the rest of the core's text is for its developers (shown with --debug)."""
    exception = python_exception_in(core_text)
    return f": {exception}" if exception else ""


def is_fatal_error(error):
    # The core's FatalError derives from BaseException so that it travels to the top
    # like SystemExit; it is recognised by name, as the core does not export the class.
    return type(error).__name__ == "FatalError" and not isinstance(error, Exception)


def fatal_error_text(error):
    return str(error.args[0]) if error.args else type(error).__name__
