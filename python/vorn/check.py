"""``--check COMMAND``: run the user's command on the input and on the shaken output.

The command runs through the shell, once in each tree: its working folder is the tree
and the tree comes first on ``PYTHONPATH``, so ``python -m pkg`` and ``pytest tests``
find that tree's modules either way. Bytecode writing is turned off so that checking
leaves no cache folders in the input. The exit codes are compared and, if asked,
standard output.
"""

import os
import subprocess
from dataclasses import dataclass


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

    @property
    def same(self):
        if self.on_input.exit_code != self.on_output.exit_code:
            return False
        # Compared as written: a program may print in any encoding, and two outputs
        # that differ only in bytes that are not UTF-8 read the same once decoded.
        return not self.compare_output or self.on_input.stdout_bytes == self.on_output.stdout_bytes


def run_command_in_tree(command, root):
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, [str(root), environment.get("PYTHONPATH")]))
    environment["PYTHONDONTWRITEBYTECODE"] = "1"
    completed = subprocess.run(
        command, shell=True, cwd=root, env=environment, stdin=subprocess.DEVNULL, capture_output=True
    )
    return CommandResult(
        completed.returncode,
        completed.stdout.decode("utf-8", errors="replace"),
        completed.stderr.decode("utf-8", errors="replace"),
        completed.stdout,
    )
