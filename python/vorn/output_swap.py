"""Putting a finished tree in the place of the output folder OUT in one step, and
repairing a swap that a killed run left half-done.

A run with an output folder keeps, beside OUT (in its parent, the same file system):

    .vorn-lock-NAME       the lock that keeps a second run off OUT; while the swap is
                          under way it records the new tree's inode
    .vorn-new-NAME-tree   the tree being shaken, renamed to OUT at the end
    .vorn-old-NAME-tree   only without an exchange in one step: the old OUT, moved aside
                          for the moment between two renames

`swap_into_place` checks that OUT is still as the run found it: absent or empty, or
for ``--force`` holding the same entries. An OUT that was absent or empty is replaced
by one rename, which the system refuses once OUT holds anything; a full one is
exchanged with the new tree (`vorn.folder_exchange`), checked once more in its new
place, and only then deleted; if it changed, it is exchanged back. Where the system
cannot exchange, OUT goes aside and the new tree takes its name: two renames.

`recover` runs first in the next run on OUT and repairs what a killed swap left: a
swap that was done is finished, one cut between the two renames is completed, and the
rest (a tree never swapped) is removed.
"""

import errno
import hashlib
import os
import shutil

from vorn.fault_injection import failing_at
from vorn.folder_exchange import ExchangeUnsupported, exchange
from vorn.in_place_journal import remove_tree


class OutputChanged(Exception):
    """OUT is no longer as the run found it; it is left as it is."""


class OutputFolders:
    """The folders and the lock beside `output` that a run uses."""

    def __init__(self, output):
        key = _short_name(output.name)
        self.output = output
        self.lock_path = output.parent / f".vorn-lock-{key}"
        self.new = output.parent / f".vorn-new-{key}-tree"
        self.old = output.parent / f".vorn-old-{key}-tree"


def _short_name(name):
    # Within the 255 bytes a file name may have, and one per OUT.
    if len(os.fsencode(name)) <= 100:
        return name
    return name[:60] + "-" + hashlib.sha256(os.fsencode(name)).hexdigest()[:16]


def found_state(output):
    """What OUT holds now: None when absent, else every entry below it with its inode,
    size and modification time (an empty tuple for an empty folder)."""
    try:
        os.lstat(output)
    except FileNotFoundError:
        return None
    entries = []
    for folder, subfolders, files in os.walk(output):
        for name in [*subfolders, *files]:
            path = os.path.join(folder, name)
            try:
                status = os.lstat(path)
            except FileNotFoundError:
                continue
            entries.append((os.path.relpath(path, output), status.st_ino, status.st_size, status.st_mtime_ns))
    return tuple(sorted(entries))


def swap_into_place(folders, lock, found):
    """Make `folders.new` OUT; `found` is `found_state` of OUT when the run began."""
    new, output = folders.new, folders.output
    lock.write_record({"swap": os.lstat(new).st_ino})
    if not found:
        failing_at("output-swap")
        try:
            os.replace(new, output)  # an empty folder is replaced in the same step, a full one refused
        except OSError as error:
            if error.errno in (errno.ENOTEMPTY, errno.EEXIST, errno.ENOTDIR, errno.EISDIR):
                raise OutputChanged(f"output folder {output} is no longer empty; it is left as it is") from error
            raise
        return
    if found_state(output) != found:
        raise OutputChanged(f"output folder {output} changed during the run; it is left as it is")
    failing_at("output-swap")
    try:
        exchange(new, output)
        aside = new
    except ExchangeUnsupported:
        os.rename(output, folders.old)
        try:
            failing_at("output-swap-halfway")
            os.rename(new, output)
        except BaseException:
            os.rename(folders.old, output)
            raise
        aside = folders.old
    if found_state(aside) != found:
        # Written into at the last moment: it goes back, the new tree goes.
        _put_back(aside, output, new)
        raise OutputChanged(f"output folder {output} changed during the run; it is left as it is")
    shutil.rmtree(aside, ignore_errors=True)


def _put_back(aside, output, new):
    try:
        exchange(aside, output)
    except ExchangeUnsupported:
        os.rename(output, new)
        os.rename(aside, output)


def recover(folders, lock):
    """Repair what a killed run on OUT left beside it (its lock is held). Returns what
    was done, for the user, or None when it left nothing."""
    output, swapped = folders.output, lock.previous_record.get("swap")
    outcome = None
    if swapped is not None:
        if not os.path.lexists(output):
            if _inode(folders.new) == swapped:
                os.rename(folders.new, output)
                outcome = f"an interrupted run's new {output} was put in place"
            elif os.path.lexists(folders.old):
                os.rename(folders.old, output)
                outcome = f"an interrupted run was rolled back: {output} is as it was"
        elif _inode(output) == swapped:
            outcome = f"an interrupted run on {output} was finished: it is in place"
    for leftover in (folders.new, folders.old):
        if os.path.lexists(leftover):
            remove_tree(leftover)
            outcome = outcome or f"an interrupted run had not changed {output}; its temporary folder is removed"
    return outcome


def _inode(path):
    try:
        return os.lstat(path).st_ino
    except FileNotFoundError:
        return None

