"""An output that names an archive: ``OUT.zip`` or ``OUT.pyz``.

The run shakes a temporary copy as for any output; only when the whole run has
succeeded is the archive written, into a temporary file beside OUT, and renamed over
OUT in one step. Until then OUT is as it was; an existing OUT is replaced only with
``--force``.

A zipapp runs its ``__main__``: the tree's own ``__main__.py`` when it has one and no
``--main`` is given; else one written for it that runs ``--main MODULE:FUNCTION``, or the
first entry module as ``python -m`` would.
"""

import contextlib
import os
import tempfile
from pathlib import Path

from vorn.archives.zip_writer import write_zip
from vorn.errors import EXIT_BAD_INPUT, ShakeError

ZIP_SUFFIX = ".zip"
ZIPAPP_SUFFIX = ".pyz"
INTERPRETER_LINE = b"#!/usr/bin/env python3\n"
MAIN_FILE = "__main__.py"


def is_archive_path(path):
    return path is not None and str(path).endswith((ZIP_SUFFIX, ZIPAPP_SUFFIX))


def output_archive(options, input_root):
    """The `OutputArchive` that `options.output_root` names, checked, or None when it
    names a folder. Raises `ShakeError` for a `main` without a zipapp to run it."""
    if not is_archive_path(options.output_root):
        if options.main is not None and not options.dry_run:
            raise ShakeError("--main needs an output ending in .pyz (a zipapp)", EXIT_BAD_INPUT)
        return None
    archive = OutputArchive(options.output_root, options.main)
    if options.main is not None and not archive.is_zipapp:
        raise ShakeError("--main needs an output ending in .pyz (a zipapp)", EXIT_BAD_INPUT)
    archive.check(input_root, options.force)
    return archive


class OutputArchive:
    """The archive a run writes: its path, whether it is a zipapp, and its main."""

    def __init__(self, path, main=None):
        self.path: Path = Path(path).absolute()
        self.is_zipapp: bool = str(path).endswith(ZIPAPP_SUFFIX)
        self.main: str | None = main  # MODULE:FUNCTION, for a zipapp

    def check(self, input_root, force):
        """Refuse, before anything is written, an archive inside INPUT, an existing OUT
        without `force`, or one that is a folder."""
        output = self.path.resolve()
        if output.is_relative_to(input_root):
            raise ShakeError(f"output archive {output} is inside the input folder {input_root}", EXIT_BAD_INPUT)
        if output.is_dir():
            raise ShakeError(f"output {output} is a folder, not an archive", EXIT_BAD_INPUT)
        if output.exists() and not force:
            raise ShakeError(f"output archive {output} exists (--force replaces it)", EXIT_BAD_INPUT)
        if not output.parent.is_dir():
            raise ShakeError(f"the folder of the output archive, {output.parent}, does not exist", EXIT_BAD_INPUT)

    def write(self, tree, entry_modules):
        """Write the archive of the shaken `tree` and rename it over OUT."""
        if self.is_zipapp and (self.main is not None or not (Path(tree) / MAIN_FILE).is_file()):
            (Path(tree) / MAIN_FILE).write_text(main_text(self.main, entry_modules), encoding="utf-8")
        descriptor, temporary = tempfile.mkstemp(dir=self.path.parent, prefix=f".vorn-{self.path.name[:100]}-")
        try:
            with os.fdopen(descriptor, "wb") as file:
                write_zip(tree, file, INTERPRETER_LINE if self.is_zipapp else b"")
            os.chmod(temporary, 0o755 if self.is_zipapp else 0o644)
            os.replace(temporary, self.path)
        except BaseException:
            with contextlib.suppress(OSError):
                os.unlink(temporary)
            raise


def main_text(main, entry_modules):
    """A zipapp's ``__main__.py`` for `main` (MODULE:FUNCTION) or the first entry module."""
    if main is not None:
        module, _, function = main.partition(":")
        return f"import sys\n\nimport {module}\n\nsys.exit({module}.{function}())\n"
    return f"import runpy\n\nrunpy.run_module({entry_modules[0]!r}, run_name=\"__main__\", alter_sys=True)\n"


def parse_main(text):
    """Check a ``--main`` value, MODULE:FUNCTION (the function may be dotted)."""
    module, colon, function = text.partition(":")
    names = [*module.split("."), *function.split(".")]
    if not colon or not all(name.isidentifier() for name in names):
        raise ShakeError(f"--main {text!r} is not of the form MODULE:FUNCTION", EXIT_BAD_INPUT)
    return module, function
