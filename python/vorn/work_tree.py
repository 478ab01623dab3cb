"""The folder a run shakes, and how its result reaches the output: all or nothing.

A run never shakes the user's files directly. First `hold_folders` locks the folders
it will change (`vorn.folder_lock`), so that a second run on them stops at once, and
repairs what a killed run left there. Then `prepare_work_tree` checks the folders and
copies the input (see `vorn.tree_copy` for what the copy leaves out and how it treats
links) into a folder of the run's own:

- with an output folder OUT, a new folder beside OUT, in the same file system, which
  `WorkTree.commit` puts in OUT's place in one step (see `vorn.output_swap`);
- with ``in_place``, the work folder inside the input (``.vorn-work``), whose shaken
  files `WorkTree.commit` then puts over the input's (see `vorn.in_place` and
  `vorn.in_place_journal`);
- with ``dry_run``, a new folder in the system's temporary folder, which is never
  committed: the run only reads it before `discard` removes it.

Until `commit`, nothing the user sees has changed: `discard` removes the run's folders
and leaves OUT, or the input, exactly as before. The folders a run may create are its
own, OUT, and missing parent folders of OUT.

Every run on an input that holds an in-place run's work folder locks it too and
finishes or rolls back what that run left, before it reads the input.
"""

import contextlib
import os
import shutil
import sys
import tempfile
from pathlib import Path

from vorn import in_place, in_place_journal, output_swap, tree_copy
from vorn.folder_lock import FolderBusy, FolderLock
from vorn.in_place_journal import WORK_FOLDER_NAME

LOCK_NAME = "lock"


class WorkTreeError(Exception):
    """The input or output folder given by the user cannot be used."""


class HeldFolders:
    """The locks a run holds, from its start to its end, and what it repaired."""

    def __init__(self):
        self.input_work: Path | None = None  # the input's work folder, when locked
        self.input_lock: FolderLock | None = None
        self.output_folders: output_swap.OutputFolders | None = None
        self.output_lock: FolderLock | None = None
        self.created_parents: list[Path] = []  # of OUT, outermost first
        self.recovered: list[str] = []  # what was done to finish or undo a killed run

    def release(self, committed=False):
        """Let the folders go. The input's work folder goes too, unless it holds a
        journal still to roll back; OUT's missing parents, unless the run committed."""
        if self.input_lock is not None:
            if in_place_journal.Journal.read(self.input_work) is None:
                in_place_journal.clear(self.input_work)
                self.input_lock.release()
                with contextlib.suppress(OSError):
                    self.input_work.rmdir()
            else:
                in_place_journal.remove_tree(self.input_work / in_place_journal.TREE)
                self.input_lock.release()
            self.input_lock = None
        if self.output_lock is not None:
            self.output_lock.release()
            self.output_lock = None
        if not committed:
            _remove_folders(self.created_parents)


def hold_folders(input_root, output_root, *, in_place=False, dry_run=False):
    """Lock the folders a run on `input_root` will change and repair what a killed run
    left in them. Raises `WorkTreeError`, holding nothing, when another run holds them."""
    source = check_input_root(input_root)
    held = HeldFolders()
    try:
        work = source / WORK_FOLDER_NAME
        changes_input = in_place and not dry_run
        if changes_input or os.path.lexists(work):
            held.input_work = work
            held.input_lock = _take_work_folder(work, source, create=changes_input)
            if held.input_lock is None:
                held.input_work = None
        if held.input_lock is not None:
            try:
                _note(held, in_place_journal.recover(work, source))
            except in_place_journal.JournalError as error:
                raise WorkTreeError(f"{error}; move {work} away to run on {source}") from error
        if output_root is not None and not in_place and not dry_run:
            output = check_output_root(source, output_root)
            held.created_parents = _make_parents(output.parent)
            held.output_folders = output_swap.OutputFolders(output)
            held.output_lock = _take(held.output_folders.lock_path, f"the output folder {output}")
            _note(held, output_swap.recover(held.output_folders, held.output_lock))
    except BaseException:
        held.release()
        raise
    return held


def _take_work_folder(work, source, create):
    """The lock of the input's work folder `work`, made first if `create`; None when,
    not to be made, it is gone (its run just ended)."""
    while True:
        if create:
            _make_folder(work)
        elif not os.path.lexists(work):
            return None
        if os.path.islink(work) or not work.is_dir():
            raise WorkTreeError(f"{work} is not a folder of vorn's own; move it away to run on {source}")
        try:
            return _take(work / LOCK_NAME, f"the input {source}")
        except FileNotFoundError:
            continue  # removed by the run that held it, just now


def _take(path, what):
    try:
        return FolderLock.take(path, what)
    except FolderBusy as error:
        raise WorkTreeError(str(error)) from None
    except FileNotFoundError:
        raise
    except OSError as error:
        raise WorkTreeError(f"cannot create the lock file {path}: {error.strerror or error}") from error


def _note(held, outcome):
    if outcome is not None:
        held.recovered.append(outcome)
        print(f"vorn: {outcome}", file=sys.stderr, flush=True)


class WorkTree:
    """A prepared copy of the input: `root` is the folder to shake, `destination` where
    the result goes (OUT, or the input itself with `in_place`; None for a dry run)."""

    def __init__(self, input_root, destination, root, in_place, copied_files, held, found=None):
        self.input_root = input_root
        self.destination = destination
        self.root = root
        self.in_place = in_place
        self.copied_files = copied_files
        self.held = held
        self.found = found  # what OUT held when the run began (output_swap.found_state)
        self.committed = False

    @property
    def created_parents(self):
        return self.held.created_parents

    def commit(self, rewritten=(), deleted=(), folders_removed=()):
        """Put the shaken tree into place. For an output folder the lists are not needed;
        in place they name what the shake rewrote, deleted and removed (paths under
        `root`), and the `in_place.AppliedChanges` are returned."""
        if self.destination is None:
            raise ValueError("a dry run's work tree is never put into place")
        if self.in_place:
            applied = in_place.apply_to_input(
                self.root, self.input_root, rewritten, deleted, folders_removed, self.copied_files, self.held.input_work
            )
            self.committed = True
            return applied
        os.chmod(self.root, _mode_for(self.destination))
        try:
            output_swap.swap_into_place(self.held.output_folders, self.held.output_lock, self.found)
        except output_swap.OutputChanged as error:
            raise in_place.ApplyError(str(error)) from error
        self.committed = True
        return None

    def discard(self):
        """Remove the run's own folders and let the locks go (and, before a commit, remove
        the parents of OUT that the run created); what is in place stays as it is."""
        if os.path.lexists(self.root):
            shutil.rmtree(self.root, ignore_errors=True)
        self.held.release(self.committed)

    def state(self):
        """What the user's folders look like now, for a message."""
        if self.destination is None:
            return "nothing was written"
        if self.in_place:
            return "the input has been changed" if self.committed else f"the input {self.input_root} is as it was"
        return f"{self.destination} is complete" if self.committed else f"{self.destination} is as it was"


def prepare_work_tree(input_root, output_root, *, force=False, in_place=False, dry_run=False, held=None, hashes=None):
    """Check the folders, copy the input into the run's own folder and return the
    `WorkTree`. Raises `WorkTreeError`, having written nothing, when the folders cannot
    be used; `output_root` must not exist, be empty, or (with `force`) be a folder whose
    contents may be replaced; it must not be the input folder, lie inside it or contain it.
    With `dry_run` no output is needed (any given is ignored) and the tree has no
    destination. `held` is what `hold_folders` returned for the same folders; without
    it they are held here. The tree's `discard` lets them go. The files that `hashes`
    names are hashed as they are copied (see `tree_copy.copy_tree`).
    """
    if held is None:
        held = hold_folders(input_root, output_root, in_place=in_place, dry_run=dry_run)
    try:
        return _prepare(input_root, output_root, force, in_place, dry_run, held, hashes)
    except BaseException:
        held.release()
        raise


def _prepare(input_root, output_root, force, in_place, dry_run, held, hashes):
    source = check_input_root(input_root)
    work = source / WORK_FOLDER_NAME
    if dry_run:
        root = _make_temporary_folder(Path(tempfile.gettempdir()).resolve(), "vorn-dry-run-")
        copied = _copy(source, root, links="resolve", left_out=[work], hashes=hashes)
        return WorkTree(source, None, root, False, copied, held)
    if in_place:
        if output_root is not None:
            raise WorkTreeError("--output and --in-place exclude each other")
        root = work / in_place_journal.TREE
        _make_folder(root, exist_ok=False)
        copied = _copy(source, root, links="mirror", left_out=[work], hashes=hashes)
        return WorkTree(source, source, root, True, copied, held)
    if output_root is None:
        raise WorkTreeError("no output folder given (--output OUT, or --in-place to rewrite the input)")
    output = check_output_root(source, output_root)
    if output.exists() and any(output.iterdir()):
        if not force:
            raise WorkTreeError(f"output folder {output} is not empty (--force replaces its contents)")
        check_replaceable(output)
    found = output_swap.found_state(output)
    root = held.output_folders.new
    _make_folder(root, exist_ok=False)
    copied = _copy(source, root, links="resolve", left_out=[work], hashes=hashes)
    return WorkTree(source, output, root, False, copied, held, found)


def check_input_root(input_root):
    source = Path(input_root)
    if not source.exists():
        raise WorkTreeError(f"input folder {source} does not exist")
    if not source.is_dir():
        raise WorkTreeError(f"input {source} is not a folder")
    return source.resolve()


def check_output_root(source, output_root):
    output = Path(output_root).resolve()
    if output == source or output.is_relative_to(source):
        raise WorkTreeError(f"output folder {output} is inside the input folder {source}")
    if source.is_relative_to(output):
        raise WorkTreeError(f"output folder {output} contains the input folder {source}")
    if output.exists() and not output.is_dir():
        raise WorkTreeError(f"output {output} exists and is not a folder")
    return output


def check_replaceable(folder):
    # Replacing the current folder, an ancestor of it or of the home folder is never
    # what was meant.
    for precious in (Path.cwd().resolve(), Path.home().resolve()):
        if precious.is_relative_to(folder):
            raise WorkTreeError(f"refusing to replace the contents of {folder}, which contains {precious}")


def is_inside(path, root):
    """Whether `path`, with every link followed, is a file under `root` (resolved)."""
    return is_real_path_inside(os.path.realpath(path), root)


def is_real_path_inside(real_path, root):
    """Whether `real_path`, a path with every link followed (os.path.realpath), lies
    under the resolved `root`, compared as text: callers with many paths follow each
    path's links once."""
    root = str(root)
    return real_path == root or real_path.startswith(root.rstrip(os.sep) + os.sep)


def _make_parents(folder):
    """Create `folder` and its missing parents; returns those created, outermost first."""
    missing = []
    while not folder.exists():
        missing.append(folder)
        folder = folder.parent
    created = []
    try:
        for parent in reversed(missing):
            parent.mkdir()
            created.append(parent)
    except OSError as error:
        _remove_folders(created)
        raise WorkTreeError(f"cannot create the folder {parent}: {error.strerror or error}") from error
    return created


def _make_temporary_folder(parent, prefix):
    try:
        return Path(tempfile.mkdtemp(dir=parent, prefix=prefix))
    except OSError as error:
        raise WorkTreeError(f"cannot create a folder in {parent}: {error.strerror or error}") from error


def _make_folder(folder, exist_ok=True):
    try:
        folder.mkdir(mode=0o700, exist_ok=exist_ok)
    except OSError as error:
        raise WorkTreeError(f"cannot create a folder in {folder.parent}: {error.strerror or error}") from error


def _copy(source, root, *, links, left_out, hashes=None):
    try:
        return tree_copy.copy_tree(source, root, links=links, left_out=left_out, hashes=hashes)
    except BaseException as error:
        shutil.rmtree(root, ignore_errors=True)
        if isinstance(error, tree_copy.CopyError):
            raise WorkTreeError(str(error)) from error
        raise


def _remove_folders(folders):
    for folder in reversed(folders):
        with contextlib.suppress(OSError):
            folder.rmdir()


def _mode_for(output):
    """The mode the output folder should have: its own if it exists, else a new
    folder's (the temporary folder was made private)."""
    if output.exists():
        return output.stat().st_mode & 0o7777
    umask = os.umask(0)
    os.umask(umask)
    return 0o777 & ~umask
