"""Exit codes of the command line and the errors that stop a run.

A `ShakeError` carries a message for the user and, apart from it, the file it is
about and the core's own text. The file is kept apart so that the command line can
name the user's file rather than its copy in the work tree, and the core's text (which
names the core's source files and byte ranges) is shown only with ``--debug``.
"""

EXIT_OK = 0
EXIT_FAILED = 1  # the run stopped: a file that cannot be read or parsed, counting that never settles
EXIT_BAD_INPUT = 2  # bad arguments, configuration, folders or entry modules; nothing was written
EXIT_CHECK_DIFFERS = 3  # --check: the command behaved differently on the shaken tree, or failed on the input
# A run stopped by a signal exits, as a shell reports it, with 128 + the signal's number.
EXIT_SIGNAL_BASE = 128
EXIT_INTERRUPTED = EXIT_SIGNAL_BASE + 2  # SIGINT (Ctrl-C)
EXIT_TERMINATED = EXIT_SIGNAL_BASE + 15  # SIGTERM

EXIT_CODES = {
    EXIT_OK: "the package was shaken (or, with --dry-run, analysed)",
    EXIT_FAILED: "the run stopped: a file that cannot be read or parsed, or counting that never settles; "
    "the output folder, or the input, is left as it was unless the message says otherwise (a report that "
    "cannot be written once the shake is done leaves the shake in place)",
    EXIT_BAD_INPUT: "bad arguments, configuration, folders or entry modules; nothing was written",
    EXIT_CHECK_DIFFERS: "--check: the command's exit code (or, with --check-output, its standard output) "
    "differs between the input and the shaken output, which is left for inspection; or the command fails "
    "on the input (unless --check-allow-failure), and with --in-place nothing was changed",
    EXIT_INTERRUPTED: "interrupted (SIGINT, Ctrl-C): the output folder, or the input, is left as it was",
    EXIT_TERMINATED: "terminated (SIGTERM): the output folder, or the input, is left as it was",
}


# A message names at most this many files of a list; ``--verbose`` shows them all.
FILES_NAMED_IN_A_MESSAGE = 20


def file_listing(paths, shown=FILES_NAMED_IN_A_MESSAGE):
    """`paths` for a message of one line: the first `shown` of them, and how many more
    there are (a run may list thousands)."""
    texts = [str(path) for path in paths]
    if not texts:
        return "none"
    if len(texts) <= shown:
        return ", ".join(texts)
    return ", ".join(texts[:shown]) + f", and {len(texts) - shown:,} more (--verbose lists them all)"


class ShakeError(Exception):
    """A run that cannot start or cannot finish.

    `path` is the file the error is about, if any (as the run saw it: in the work
    tree); `debug` is the core's own text, if the error came from the core; `listings`
    the lists of files that the message names with `file_listing`, in full, by what
    they are ("changed": [...])."""

    def __init__(self, message, exit_code=EXIT_FAILED, *, path=None, debug=None, listings=None):
        super().__init__(message)
        self.message = message
        self.exit_code = exit_code
        self.path = path
        self.debug = debug
        self.listings = {} if listings is None else listings

    def __str__(self):
        return f"{self.path}: {self.message}" if self.path is not None else self.message


class SourceSyntaxError(ShakeError):
    """The core could not parse `path`. `kind` is the exception class CPython raises for
    it (SyntaxError, IndentationError, TabError), `reason` its message, and `line`,
    `column`, `end_line`, `end_column` where it lies, as CPython counts them (lines
    from 1, columns in characters from 1)."""

    def __init__(self, path, kind, reason, line, column, end_line, end_column, *, debug=None):
        super().__init__(f"{kind}: {reason}", EXIT_FAILED, path=path, debug=debug)
        self.kind = kind
        self.reason = reason
        self.line = line
        self.column = column
        self.end_line = end_line
        self.end_column = end_column


class CollectionStopped(ShakeError):
    """A module that could not be located or read whole: no module may be left out of
    the collection for it, since what the module uses would then pass for unused."""
