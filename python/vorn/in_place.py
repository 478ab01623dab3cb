"""Putting the files of a shaken copy back into the input, each wholly old or wholly new.

A run with ``--in-place`` shakes a copy of the input (the core rewrites the files it
is given by truncating them) and then calls `apply_to_input`, which changes the input
in steps chosen so that a failure at any point leaves every file either as it was or
as the shake made it, never cut short:

1. Check: every file to replace or delete must be as it was when it was copied (same
   size and modification time); else nothing is changed, since someone else is
   changing the input.
2. Write: each new text goes into a temporary file in the folder of the file it
   replaces, with that file's mode (and owner, where allowed), flushed to disk. A
   failure here removes the temporary files and changes nothing.
3. Replace: each temporary file is renamed over its original (`os.replace`, atomic).
4. Delete the files the shake deleted, then the folders it removed when nothing is
   left in them but a bytecode cache.

Every failure raises `ApplyError`; in steps 3 and 4 it says which files were changed
and which were left as they were. Files whose text the shake left byte for byte the
same are not touched.
"""

import contextlib
import os
import shutil
import tempfile
from pathlib import Path

from vorn.errors import file_listing
from vorn.fault_injection import failing_at


class ApplyError(Exception):
    """Putting the shaken files into the input failed; `changed` lists the files of the
    input that were replaced or deleted before the failure."""

    def __init__(self, message, changed=(), unchanged=()):
        super().__init__(message)
        self.changed = list(changed)
        self.unchanged = list(unchanged)


class AppliedChanges:
    __slots__ = ("replaced", "deleted", "folders_removed")

    def __init__(self, replaced=None, deleted=None, folders_removed=None):
        self.replaced: list[Path] = [] if replaced is None else replaced  # files of the input with new text
        self.deleted: list[Path] = [] if deleted is None else deleted
        self.folders_removed: list[Path] = [] if folders_removed is None else folders_removed

    @property
    def changed(self):
        return [*self.replaced, *self.deleted]


class _Replacement:
    __slots__ = ("original", "real", "text", "temporary")

    def __init__(self, original, real, text, temporary=None):
        self.original: Path = original  # the file as the input names it
        self.real: Path = real  # the file itself, every link followed
        self.text: bytes = text
        self.temporary: Path | None = temporary


def apply_to_input(copy_root, input_root, rewritten, deleted, folders_removed, copied_files):
    """Make the input under `input_root` match the shaken copy under `copy_root` for the
    files the shake rewrote or deleted and the folders it removed (paths in the copy).
    `copied_files` is what `tree_copy.copy_tree` returned. Returns `AppliedChanges`."""
    copy_root, input_root = Path(copy_root), Path(input_root)

    def original(path):
        return input_root / Path(path).relative_to(copy_root)

    replacements = [_planned_replacement(original(path), Path(path), input_root, copied_files) for path in rewritten]
    replacements = [replacement for replacement in replacements if replacement is not None]
    deletions = [original(path) for path in deleted]
    for path in deletions:
        _check_unchanged(path, input_root, copied_files)

    done = AppliedChanges()
    try:
        _write_temporary_files(replacements)
        for replacement in replacements:
            os.replace(replacement.temporary, replacement.real)
            replacement.temporary = None
            done.replaced.append(replacement.original)
            failing_at("in-place-replace")
        for path in deletions:
            os.unlink(path)
            done.deleted.append(path)
            failing_at("in-place-delete")
    except OSError as error:
        _remove_temporary_files(replacements)
        unchanged = [r.original for r in replacements if r.original not in done.replaced]
        unchanged += [path for path in deletions if path not in done.deleted]
        raise ApplyError(_failure_message(error, done.changed, unchanged), done.changed, unchanged) from error
    for folder in sorted(map(original, folders_removed), key=lambda path: -len(path.parts)):
        if _remove_emptied_folder(folder):
            done.folders_removed.append(folder)
    return done


def _planned_replacement(original, shaken, input_root, copied_files):
    real = Path(os.path.realpath(original))
    _check_unchanged(real, input_root, copied_files)
    text = shaken.read_bytes()
    if real.read_bytes() == text:
        return None
    return _Replacement(original, real, text)


def _check_unchanged(path, input_root, copied_files):
    real = Path(os.path.realpath(path))
    real_root = Path(os.path.realpath(input_root))
    recorded = copied_files.get(str(real.relative_to(real_root))) if real.is_relative_to(real_root) else None
    try:
        status = os.stat(real)
        now = (status.st_size, status.st_mtime_ns)
    except FileNotFoundError:
        now = None
    if recorded is None or now != recorded:
        raise ApplyError(f"{path} changed during the run; the input is left as it was (run again)")


def _write_temporary_files(replacements):
    try:
        for replacement in replacements:
            replacement.temporary = _write_beside(replacement.real, replacement.text)
            failing_at("in-place-write")
    except OSError as error:
        _remove_temporary_files(replacements)
        where = replacement.real
        raise ApplyError(f"cannot write the new text of {where}: {error.strerror or error}; the input is left as it was") from error


def _write_beside(path, text):
    """A new file in `path`'s folder holding `text`, with `path`'s mode and owner."""
    status = os.stat(path)
    descriptor, temporary = tempfile.mkstemp(dir=path.parent, prefix=".vorn-", suffix=".tmp")
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(text)
            file.flush()
            os.fchmod(file.fileno(), status.st_mode & 0o7777)
            if (status.st_uid, status.st_gid) != (os.getuid(), os.getgid()):
                with contextlib.suppress(PermissionError):
                    os.fchown(file.fileno(), status.st_uid, status.st_gid)
            os.fsync(file.fileno())
    except BaseException:
        os.unlink(temporary)
        raise
    return Path(temporary)


def _remove_temporary_files(replacements):
    for replacement in replacements:
        if replacement.temporary is not None:
            with contextlib.suppress(FileNotFoundError):
                os.unlink(replacement.temporary)
            replacement.temporary = None


def _remove_emptied_folder(folder):
    """Remove `folder` if all it holds is a bytecode cache, which the copy left out;
    a folder holding anything else stays."""
    try:
        entries = os.listdir(folder)
        if entries == ["__pycache__"] and not os.path.islink(folder / "__pycache__"):
            shutil.rmtree(folder / "__pycache__")
        os.rmdir(folder)
    except OSError:
        return False
    return True


def _failure_message(error, changed, unchanged):
    return (
        f"putting the shaken files into the input failed: {error}; "
        f"changed: {_listing(changed)}; left as they were: {_listing(unchanged)}"
    )


def _listing(paths):
    return file_listing(paths)
