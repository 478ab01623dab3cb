"""``--check COMMAND``: run the user's command on the input and on the shaken output.

The command runs through the shell, once for each tree, in the current folder, as the
``--trace`` command does (`vorn.user_command`), so that one command serves both; the
tree comes first on ``PYTHONPATH``, so ``python -m pkg`` and ``pytest tests`` find that
tree's modules. Bytecode writing is turned off so that checking leaves no cache folders
in the input. The exit codes are compared and, if asked, standard output. A command
that fails on the input cannot tell a good shake from a bad one (a mistyped command
fails the same on both sides), so that fails the check too, unless the user says that
it is expected (`allow_failure`).
"""

import os
from dataclasses import dataclass

from vorn.user_command import run_user_command


@dataclass
class CommandResult:
    exit_code: int
    stdout: str  # for reading: bytes that are not UTF-8 are replaced
    stderr: str
    stdout_bytes: bytes = b""  # as the command wrote it: what the check compares


@dataclass
class CheckResult:
    command: str
    compare_output: bool
    on_input: CommandResult
    on_output: CommandResult
    allow_failure: bool = False  # the command is expected to fail on the input

    @property
    def same(self):
        if self.on_input.exit_code != self.on_output.exit_code:
            return False
        # Compared as written: a program may print in any encoding, and two outputs
        # that differ only in bytes that are not UTF-8 read the same once decoded.
        return not self.compare_output or self.on_input.stdout_bytes == self.on_output.stdout_bytes

    @property
    def fails_on_input(self):
        return fails_unexpectedly(self.on_input, self.allow_failure)

    @property
    def passed(self):
        return self.same and not self.fails_on_input


def fails_unexpectedly(result, allow_failure):
    return result.exit_code != 0 and not allow_failure


def run_command_in_tree(command, root):
    """Run `command` with the tree `root` first on PYTHONPATH."""
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, [str(root), environment.get("PYTHONPATH")]))
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    output = run_user_command(command, environment)
    return CommandResult(
        output.exit_code,
        output.stdout.decode("utf-8", errors="replace"),
        output.stderr.decode("utf-8", errors="replace"),
        output.stdout,
    )
