"""The journal of an in-place run: what it is about to change in the input, on disk first.

An in-place run keeps everything of its own in one work folder inside the input
(`WORK_FOLDER_NAME`):

    lock        the lock that keeps a second run off the input (`vorn.folder_lock`)
    tree/       the copy of the input that the run shakes
    staged/N    the new text of the Nth file to replace, with that file's mode
    backup/N    the Nth file as it was: a second name of the original for a file to
                replace, the original itself (moved here) for a file to delete
    journal     what is to be replaced and deleted, and the folders to remove after
    applied     present once every file is replaced or deleted

The journal is written and synced before the first change, and "applied" after the
last. A run that dies in between leaves both for the next run on the input, which
`recover`s before it does anything else: without "applied" it rolls back (each file
replaced gets its original back, each file deleted comes back), with "applied" it
finishes (removes the emptied folders). Either way the work folder then goes.

A file that someone changed after the run replaced it is left as it is, and named.
"""

import contextlib
import json
import os
import shutil
from pathlib import Path

from vorn.fault_injection import failing_at

WORK_FOLDER_NAME = ".vorn-work"
JOURNAL = "journal"
APPLIED = "applied"
STAGED = "staged"
BACKUP = "backup"
TREE = "tree"


class Journal:
    """Replacements are (target, number, `staged_signature` of the new text), deletions
    (target, number); targets are relative to the input, as texts."""

    __slots__ = ("replacements", "deletions", "folders")

    def __init__(self, replacements=(), deletions=(), folders=()):
        self.replacements = [tuple(item) for item in replacements]
        self.deletions = [tuple(item) for item in deletions]
        self.folders = list(folders)

    def write(self, work_folder):
        text = json.dumps({"replace": self.replacements, "delete": self.deletions, "folders": self.folders})
        write_synced(Path(work_folder) / JOURNAL, text.encode())

    @classmethod
    def read(cls, work_folder):
        """The journal in `work_folder`, or None when there is none (nothing was changed)."""
        try:
            data = json.loads((Path(work_folder) / JOURNAL).read_bytes())
        except FileNotFoundError:
            return None
        return cls(data["replace"], data["delete"], data["folders"])


def staged_signature(path):
    """What tells the new text at `path` from any later edit, wherever it is renamed to:
    its inode, size and modification time (a rename changes only the change time)."""
    status = os.lstat(path)
    return [status.st_ino, status.st_size, status.st_mtime_ns]


def write_synced(path, data):
    """Write `path` whole and on disk, under its name only once complete."""
    path = Path(path)
    partial = path.with_name(path.name + ".partial")
    with open(partial, "wb") as file:
        file.write(data)
        file.flush()
        os.fsync(file.fileno())
    os.replace(partial, path)
    sync_folder(path.parent)


def sync_folder(folder):
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def mark_applied(work_folder):
    write_synced(Path(work_folder) / APPLIED, b"")


def is_applied(work_folder):
    return (Path(work_folder) / APPLIED).exists()


class JournalError(Exception):
    """The journal names something outside the input: it is not one this system wrote."""


def _in_input(input_root, relative):
    """`input_root / relative`, which must lie inside the input, links followed."""
    path = input_root / relative
    real_root = os.path.realpath(input_root)
    real_parent = os.path.realpath(path.parent)
    if Path(relative).is_absolute() or ".." in Path(relative).parts or not (
        real_parent == real_root or real_parent.startswith(real_root.rstrip(os.sep) + os.sep)
    ):
        raise JournalError(f"the journal in {input_root / WORK_FOLDER_NAME} names {relative}, outside the input")
    return path


def roll_back(journal, work_folder, input_root):
    """Undo what the journal's run did to the input, last change first. Returns the
    files left as they are because they changed after the run replaced them."""
    work_folder, input_root = Path(work_folder), Path(input_root)
    failing_at("in-place-roll-back")
    left = []
    for target, number in reversed(journal.deletions):
        backup, path = work_folder / BACKUP / str(number), _in_input(input_root, target)
        if os.path.lexists(backup):
            if os.path.lexists(path):
                left.append(path)
            else:
                os.rename(backup, path)
    for target, number, staged in reversed(journal.replacements):
        backup = work_folder / BACKUP / str(number)
        if os.path.lexists(work_folder / STAGED / str(number)) or not os.path.lexists(backup):
            continue  # never put in place, or rolled back already
        path = _in_input(input_root, target)
        try:
            now = staged_signature(path)
        except FileNotFoundError:
            now = None
        if now == list(staged):
            os.replace(backup, path)
        else:
            left.append(path)
    sync_folder(input_root)
    return left


def finish(journal, input_root):
    """Complete an applied journal: remove the folders the shake emptied. Returns those removed."""
    input_root = Path(input_root)
    removed = []
    for folder in sorted((_in_input(input_root, relative) for relative in journal.folders), key=lambda path: -len(path.parts)):
        if remove_emptied_folder(folder):
            removed.append(folder)
    return removed


def remove_emptied_folder(folder):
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


def clear(work_folder):
    """Remove everything of the run in `work_folder` but its lock. The journal goes
    first: once it is gone, what is left is of no use to a later run."""
    work_folder = Path(work_folder)
    for name in (JOURNAL, APPLIED, JOURNAL + ".partial", APPLIED + ".partial"):
        with contextlib.suppress(FileNotFoundError):
            os.unlink(work_folder / name)
    for name in (TREE, STAGED, BACKUP):
        remove_tree(work_folder / name)


def remove_tree(path):
    """Remove the folder `path` and all below it; a link in its place, not what it names."""
    if os.path.islink(path):
        os.unlink(path)
    else:
        shutil.rmtree(path, ignore_errors=True)


def recover(work_folder, input_root):
    """Finish or roll back the run that left `work_folder` (whose lock is held), then
    clear it. Returns what was done, for the user, or None when nothing was left."""
    work_folder = Path(work_folder)
    leftovers = [name for name in os.listdir(work_folder) if name != "lock"]
    if not leftovers:
        return None
    journal = Journal.read(work_folder)
    for name in (STAGED, BACKUP):
        if journal is not None and os.path.islink(work_folder / name):
            raise JournalError(f"{work_folder / name} is a link: the journal beside it is not one this system wrote")
    if journal is None:
        outcome = f"an interrupted run had changed nothing in {input_root}; its work folder is removed"
    elif is_applied(work_folder):
        finish(journal, input_root)
        outcome = f"an interrupted run on {input_root} was finished: the input is fully shaken"
    else:
        left = roll_back(journal, work_folder, input_root)
        outcome = f"an interrupted run on {input_root} was rolled back: the input is as it was"
        if left:
            outcome += " except for files changed since, left as they are: " + ", ".join(map(str, left))
    clear(work_folder)
    return outcome
