"""Tracing: the modules of a package that a command of the user's imports when it runs.

This is one of the two places where vorn runs code of the user's, and only when asked
(``--trace COMMAND``; the other is ``--check``). The command runs once, through the shell,
in the current folder (`vorn.user_command`), with the input folder first on PYTHONPATH after a folder holding a
``sitecustomize`` module. Every Python interpreter the command starts (its test
runner, the subprocesses of that) imports ``sitecustomize`` at start-up, which puts a
finder first on ``sys.meta_path``: it finds nothing itself, but records the name of
every module of the package that the interpreter looks for, once each, in a file.
Interpreters started with ``-S`` or ``-I`` skip ``sitecustomize`` and record nothing,
and a ``sitecustomize`` of the environment is shadowed while the command runs.

Bytecode caches are not written (PYTHONDONTWRITEBYTECODE), so that the run leaves the
input as it was; what the command writes itself is its own business.
"""

import os
import tempfile
from pathlib import Path

from vorn.user_command import CommandTimedOut, output_tail, run_user_command

# Run by every interpreter the command starts. Appends each name as it is looked for,
# so that an interpreter that ends without running its exit handlers loses nothing.
SITECUSTOMIZE = '''\
import os as _os
import sys as _sys


class _VornImportRecorder:
    """Records every module of the packages that is looked for; finds none itself."""

    def __init__(self, packages, output):
        self.packages = tuple(packages.split(","))
        self.output = output
        self.seen = set()

    def find_spec(self, name, path=None, target=None):
        if name not in self.seen and any(name == package or name.startswith(package + ".") for package in self.packages):
            self.seen.add(name)
            with open(self.output, "a", encoding="utf-8") as output:
                output.write(name + "\\n")
        return None


if _os.environ.get("VORN_TRACE_PACKAGE") and _os.environ.get("VORN_TRACE_OUTPUT"):
    _sys.meta_path.insert(
        0, _VornImportRecorder(_os.environ["VORN_TRACE_PACKAGE"], _os.environ["VORN_TRACE_OUTPUT"])
    )
'''

class TraceError(Exception):
    """The traced command failed or did not finish; the message is for the user."""


def trace_imports(command, input_root, package, timeout):
    """Run `command` against `input_root` and return the names of the modules of
    `package` (several: their names separated by ",") it imported, in the order first
    looked for. Raises `TraceError` when the command exits with a code other than 0 or
    runs longer than `timeout` seconds."""
    with tempfile.TemporaryDirectory(prefix="vorn-trace-") as folder:
        hook_folder = Path(folder) / "hook"
        hook_folder.mkdir()
        (hook_folder / "sitecustomize.py").write_text(SITECUSTOMIZE, encoding="utf-8")
        record = Path(folder) / "imported.txt"
        record.touch()
        path = [str(hook_folder), str(input_root)]
        if os.environ.get("PYTHONPATH"):
            path.append(os.environ["PYTHONPATH"])
        environment = dict(
            os.environ,
            PYTHONPATH=os.pathsep.join(path),
            PYTHONDONTWRITEBYTECODE="1",
            VORN_TRACE_PACKAGE=package,
            VORN_TRACE_OUTPUT=str(record),
        )
        try:
            output = run_user_command(command, environment, timeout, merge_stderr=True)
        except CommandTimedOut as error:
            raise TraceError(f"the traced command {command!r} {error}") from error
        if output.exit_code != 0:
            text = output.stdout.decode(errors="replace")
            raise TraceError(f"the traced command {command!r} exited with code {output.exit_code}{output_tail(text)}")
        names = record.read_text(encoding="utf-8").splitlines()
    return list(dict.fromkeys(name for name in names if name))
