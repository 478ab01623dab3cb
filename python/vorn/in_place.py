"""Putting the files of a shaken copy back into the input: all of them, or none.

A run with ``--in-place`` shakes a copy of the input inside its work folder (see
`vorn.in_place_journal` for what that folder holds) and then calls `apply_to_input`,
which changes the input in steps chosen so that at any point the input is either as
it was or can be made so:

1. Check: every file to replace or delete must be as it was when it was copied (same
   size and modification time); else nothing is changed, since someone else is
   changing the input.
2. Stage: each new text goes into ``staged/`` in the work folder, with the mode (and
   owner, where allowed) of the file it replaces, on disk; each original gets a second
   name in ``backup/`` (a copy where the file system has no hard links). A failure
   here changes nothing.
3. Journal: the list of replacements and deletions goes to disk.
4. Replace each file (`os.replace` of its staged text, atomic), then delete each file
   to delete (moved into ``backup/``). Right before each, the file must still be the
   one checked (same inode, size, modification and change times): a file edited
   meanwhile stops the run. Any failure here rolls back what was done, from the backups.
5. Mark the journal applied, then remove the folders the shake emptied.

Every failure raises `ApplyError`. Files whose text the shake left byte for byte the
same are not touched. A run killed during steps 3 to 5 leaves the journal for the next
run on the input to roll back or finish.
"""

import contextlib
import errno
import os
from pathlib import Path

from vorn import in_place_journal
from vorn.errors import file_listing
from vorn.fault_injection import failing_at
from vorn.in_place_journal import BACKUP, STAGED, Journal, staged_signature


class ApplyError(Exception):
    """Putting the shaken files into the input failed; `changed` lists the files of the
    input that are left replaced or deleted (none unless rolling back failed too)."""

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


class _Change:
    __slots__ = ("original", "real", "text", "number", "found")

    def __init__(self, original, real, text, number):
        self.original: Path = original  # the file as the input names it
        self.real: Path = real  # the file changed: every link followed for a replacement
        self.text: bytes | None = text  # the new text; None for a deletion
        self.number: int = number  # its names in staged/ and backup/
        self.found = None  # the file's signature once staged, to be found again just before changing it


class _ChangedMeanwhile(Exception):
    def __init__(self, path):
        super().__init__(path)
        self.path = path


def apply_to_input(copy_root, input_root, rewritten, deleted, folders_removed, copied_files, work_folder):
    """Make the input under `input_root` match the shaken copy under `copy_root` for the
    files the shake rewrote or deleted and the folders it removed (paths in the copy).
    `copied_files` is what `tree_copy.copy_tree` returned; `work_folder` the run's
    (holding `copy_root`). Returns `AppliedChanges`."""
    copy_root, input_root, work_folder = Path(copy_root), Path(input_root), Path(work_folder)

    def original(path):
        return input_root / Path(path).relative_to(copy_root)

    numbers = iter(range(1 << 62))
    replacements = [
        _planned_replacement(original(path), Path(path), next(numbers), copied_files, input_root) for path in rewritten
    ]
    # One replacement per file, however many names the input gives it.
    unique = {}
    for replacement in replacements:
        if replacement is not None:
            unique.setdefault(replacement.real, replacement)
    replacements = list(unique.values())
    deletions = [_Change(original(path), original(path), None, next(numbers)) for path in deleted]
    for deletion in deletions:
        _check_unchanged(deletion.real, input_root, copied_files)
    folders = [os.fspath(Path(folder).relative_to(copy_root)) for folder in folders_removed]

    _stage(replacements, deletions, work_folder, input_root, copied_files)
    journal = Journal(
        [(_relative(r.real, input_root), r.number, staged_signature(work_folder / STAGED / str(r.number))) for r in replacements],
        [(_relative(d.real, input_root), d.number) for d in deletions],
        folders,
    )
    done = AppliedChanges()
    doing = "write the journal of the changes"
    try:
        journal.write(work_folder)
        failing_at("in-place-journal")
        for replacement in replacements:
            doing = f"replace {replacement.original}"
            _check_still_found(replacement)
            os.replace(work_folder / STAGED / str(replacement.number), replacement.real)
            done.replaced.append(replacement.original)
            failing_at("in-place-replace")
        for deletion in deletions:
            doing = f"delete {deletion.original}"
            _check_still_found(deletion)
            os.rename(deletion.real, work_folder / BACKUP / str(deletion.number))
            done.deleted.append(deletion.original)
            failing_at("in-place-delete")
        doing = "note that every file is in place"
        in_place_journal.sync_folder(input_root)
        in_place_journal.mark_applied(work_folder)
        failing_at("in-place-applied")
    except (OSError, _ChangedMeanwhile) as error:
        raise _rolled_back(error, doing, journal, work_folder, input_root, done) from error
    done.folders_removed = in_place_journal.finish(journal, input_root)
    in_place_journal.clear(work_folder)
    return done


def _rolled_back(error, doing, journal, work_folder, input_root, done):
    """The `ApplyError` for `error` in step 4, once the input is rolled back."""
    if isinstance(error, _ChangedMeanwhile):
        reason = f"{error.path} changed during the run"
    else:
        reason = f"putting the shaken files into the input failed: cannot {doing}: {error.strerror or error}"
    try:
        left = in_place_journal.roll_back(journal, work_folder, input_root)
    except OSError as undo_error:
        # The journal stays: the next run on the input rolls back the rest.
        return ApplyError(
            f"{reason}; rolling back failed too ({undo_error}): changed: {_listing(done.changed)}; "
            "the next run on the input puts them back",
            done.changed,
        )
    in_place_journal.clear(work_folder)
    if left:
        return ApplyError(f"{reason}; the input is as it was except for files changed since: {_listing(left)}", left)
    return ApplyError(f"{reason}; the input is left as it was (run again)")


def _planned_replacement(original, shaken, number, copied_files, input_root):
    real = Path(os.path.realpath(original))
    _check_unchanged(real, input_root, copied_files)
    text = shaken.read_bytes()
    if real.read_bytes() == text:
        return None
    return _Change(original, real, text, number)


def _check_unchanged(path, input_root, copied_files):
    """`path` must be as the copy found it: same size and modification time."""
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


def _signature(status):
    return (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns, status.st_ctime_ns)


def _check_still_found(change):
    try:
        now = _signature(os.lstat(change.real))
    except FileNotFoundError:
        now = None
    if now != change.found:
        raise _ChangedMeanwhile(change.original)


def _stage(replacements, deletions, work_folder, input_root, copied_files):
    """Write the new texts and the backups into the work folder, on disk, and note each
    file's signature as checked. Changes nothing in the input."""
    staged, backup = work_folder / STAGED, work_folder / BACKUP
    staged.mkdir()
    backup.mkdir()
    work_device = os.stat(work_folder).st_dev
    where = work_folder
    try:
        for change in replacements:
            where = change.real
            _write_like(staged / str(change.number), change.text, os.stat(change.real))
            _keep_original(change.real, backup / str(change.number))
            failing_at("in-place-write")
        for change in [*replacements, *deletions]:
            where = change.original
            status = os.lstat(change.real)
            if status.st_dev != work_device:
                raise OSError(errno.EXDEV, "on another file system than the input's top folder", os.fspath(change.real))
            # Taken after the backup's link (which changes the change time): checked
            # against the copy's record once more, since an edit may have come between.
            if change.text is not None:
                _check_unchanged(change.real, input_root, copied_files)
            change.found = _signature(status)
        in_place_journal.sync_folder(staged)
        in_place_journal.sync_folder(backup)
    except OSError as error:
        raise ApplyError(
            f"cannot write the new text of {where}: {error.strerror or error}; the input is left as it was"
        ) from error


def _write_like(path, text, status):
    """A new file at `path` holding `text`, with the mode and owner of `status`, on disk."""
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
    with os.fdopen(descriptor, "wb") as file:
        file.write(text)
        file.flush()
        os.fchmod(file.fileno(), status.st_mode & 0o7777)
        if (status.st_uid, status.st_gid) != (os.getuid(), os.getgid()):
            with contextlib.suppress(PermissionError):
                os.fchown(file.fileno(), status.st_uid, status.st_gid)
        os.fsync(file.fileno())


def _keep_original(path, backup):
    """Give the file at `path` a second name `backup`; a copy where links are refused."""
    try:
        os.link(path, backup, follow_symlinks=False)
    except OSError as error:
        if error.errno not in (errno.EPERM, errno.EXDEV, errno.EMLINK, errno.ENOTSUP, errno.EACCES):
            raise
        _write_like(backup, Path(path).read_bytes(), os.stat(path))


def _relative(path, input_root):
    return os.fspath(Path(path).relative_to(input_root))


def _listing(paths):
    return file_listing(paths)
