"""The texts of ``vorn --help`` and ``vorn shake --help``, laid out as a manual page."""

import textwrap

from vorn.errors import EXIT_CODES

PROGRAM_DESCRIPTION = """\
A tree shaker for Python packages: given a program's entry modules, vorn finds the
source files the program reaches through its imports and removes from the package the
functions, classes, assignments and imports that nothing references."""

PROGRAM_EPILOG = """\
Run 'vorn shake --help' for the options of a shake, examples, configuration and exit
statuses."""

SHAKE_DESCRIPTION = """\
Copy INPUT (the folder the package is imported from) to OUT and shake the copy:
collect the modules reached from the ENTRY modules, count the references, and remove
what nothing references. Nothing outside OUT is changed. The entry modules are the
program itself and stay as they are. The shaken copy goes into place only when the
whole run succeeded: a run that stops, or is interrupted, leaves OUT (or INPUT, with
--in-place) as it was."""

WHY_DESCRIPTION = """\
Count the references of a shake of INPUT for the ENTRY modules, as 'vorn shake' would,
and show why NAME (pkg.mod.func or pkg.mod:func) is kept: the reference that first
counted it (file, line, rule), the definition holding that reference and why it is
kept, and so on up to an entry or the module-level code of a module in use. Nothing is
written; the options are those of 'vorn shake'."""


def exit_status_text():
    return "\n".join(
        textwrap.fill(meaning, width=84, initial_indent=f"  {code:>3}  ", subsequent_indent=" " * 7)
        for code, meaning in sorted(EXIT_CODES.items())
    )


SHAKE_EPILOG = (
    """\
examples:
  vorn shake src mypkg.cli -o build/shaken
      shake the package mypkg for the program mypkg.cli, into build/shaken
  vorn shake site app -o out --drop-unreached
      site holds app.py and what pip install --target installed: shake every package
      app reaches, rewrite each RECORD, drop the distributions nothing reaches
  vorn shake src mypkg.cli --dry-run --diff | less
      show every change a shake would make, writing nothing
  vorn shake src mypkg.cli -o out --check "python -m mypkg.cli --help" --check-output
      shake, then run the command on the input and on out and compare
  vorn shake src -o out --report out.json --report-html out.html -q
      entry modules from pyproject.toml; reports as JSON and as a page

configuration:
  Options can be kept in the [tool.vorn] table of the project's pyproject.toml: the
  first one in the current folder or above it, up to the repository root or the home
  folder (never one inside INPUT, nor in a folder every user may write to), or the
  file given with --config. A table whose folder does not hold INPUT runs no command
  and names no path outside the current folder. Keys are the long options
  without their dashes, the entry modules are 'entries', and repeatable options
  take lists (their names in the plural: 'safe-decorators', 'aliases'):

    [tool.vorn]
    entries = ["mypkg.cli"]
    output = "build/shaken"
    keep = ["mypkg.plugins.load"]
    aliases = { "mypkg._vendor.six" = "six" }

  Options given on the command line replace those of the file. Relative paths in
  the file are relative to the file's folder. --force, --in-place and --dry-run are
  never read from the file.

the check (--check):
  The command runs through the shell twice, in the current folder (as the --trace
  command does): with INPUT first on PYTHONPATH, then with OUT first on PYTHONPATH
  (with --in-place, the first run comes before the shake). Different exit codes, or
  with --check-output different standard output, fail the run with exit status 3;
  OUT is left for inspection. So does a command that fails on the input, unless
  --check-allow-failure says that is expected. Ctrl-C stops the command's whole
  process group at once.

layout (--layout):
  preserve (the default) cuts each removed statement out of the file, with its
  decorators, its trailing comment and the comment lines directly above it, and
  keeps every other byte; a file nothing is removed from is not written.
  --keep-line-numbers leaves an empty line for each line cut, so tracebacks point
  at the original lines. regenerate prints each changed module from its syntax
  tree, without comments.

stripping (--strip):
  --strip docstrings,comments,blank-lines,annotations (any of them, or all) cuts
  those from the shaken modules too, in either layout; a block left empty gets
  `pass`. A `#!` first line and an encoding declaration stay. Docstrings stay
  when code in use reads any (__doc__, help(), inspect.getdoc, pydoc, doctest);
  annotations stay when code in use reads any (__annotations__,
  typing.get_type_hints, inspect.signature, functools.singledispatch, ...), and
  always those of classes with a decorator, base or keyword, of functions with a
  decorator, and a bare `x: int` in a function. Code in use that reads its own
  line numbers (f_lineno, traceback.extract_stack, ...) keeps every line where it
  was: what is stripped leaves empty lines. The report names the read that kept
  a part. With --keep-line-numbers, stripped lines stay as empty lines and
  blank-lines strips nothing.

output:
  The report goes to standard output; with --diff, standard output carries the
  diff alone and the report goes to standard error. Errors go to standard error,
  as PATH:LINE:COL: SyntaxError: ... for a file that cannot be parsed. Colour only on a terminal and never when
  NO_COLOR is set; progress on standard error only on a terminal.

exit status:
"""
    + exit_status_text()
)
