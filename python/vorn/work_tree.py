"""The folder a run shakes, and how its result reaches the output: all or nothing.

A run never shakes the user's files directly. `prepare_work_tree` checks the folders
and copies the input (see `vorn.tree_copy` for what the copy leaves out and how it
treats links) into a temporary folder:

- with an output folder OUT, a new folder beside OUT (``.vorn-OUT-...``), in the same
  file system, so that `WorkTree.commit` can rename it into place in one step; an
  existing OUT (empty, or replaced with ``force``) is moved aside only then and
  deleted once the new one is in place;
- with ``in_place``, a hidden folder inside the input (``.vorn-work-...``), whose
  shaken files `WorkTree.commit` then puts over the input's one by one (see
  `vorn.in_place`);
- with ``dry_run``, a new folder in the system's temporary folder, which is never
  committed: the run only reads it before `discard` removes it.

Until `commit`, nothing the user sees has changed: `discard` removes the temporary
folder and leaves OUT, or the input, exactly as before. The folders a run may create
are the temporary folder, OUT, and missing parent folders of OUT.
"""

import contextlib
import os
import shutil
import tempfile
from pathlib import Path

from vorn import in_place, tree_copy
from vorn.fault_injection import failing_at

WORK_FOLDER_PREFIX = ".vorn-work-"


class WorkTreeError(Exception):
    """The input or output folder given by the user cannot be used."""


class WorkTree:
    """A prepared copy of the input: `root` is the folder to shake, `destination` where
    the result goes (OUT, or the input itself with `in_place`; None for a dry run)."""

    def __init__(self, input_root, destination, root, in_place, copied_files, created_parents):
        self.input_root = input_root
        self.destination = destination
        self.root = root
        self.in_place = in_place
        self.copied_files = copied_files
        self.created_parents = created_parents
        self.committed = False

    def commit(self, rewritten=(), deleted=(), folders_removed=()):
        """Put the shaken tree into place. For an output folder the lists are not needed;
        in place they name what the shake rewrote, deleted and removed (paths under
        `root`), and the `in_place.AppliedChanges` are returned."""
        if self.destination is None:
            raise ValueError("a dry run's work tree is never put into place")
        if self.in_place:
            applied = in_place.apply_to_input(
                self.root, self.input_root, rewritten, deleted, folders_removed, self.copied_files
            )
            self.committed = True
            return applied
        self._rename_into_place()
        self.committed = True
        return None

    def discard(self):
        """Remove the temporary folder (and, before a commit, the parents of OUT that the
        run created); what is in place stays as it is."""
        if self.root.exists():
            shutil.rmtree(self.root, ignore_errors=True)
        if not self.committed:
            for parent in reversed(self.created_parents):
                with contextlib.suppress(OSError):
                    parent.rmdir()

    def state(self):
        """What the user's folders look like now, for a message."""
        if self.destination is None:
            return "nothing was written"
        if self.in_place:
            return "the input has been changed" if self.committed else f"the input {self.input_root} is as it was"
        return f"{self.destination} is complete" if self.committed else f"{self.destination} is as it was"

    def _rename_into_place(self):
        output = self.destination
        os.chmod(self.root, _mode_for(output))
        if not output.exists() or not any(output.iterdir()):
            failing_at("output-swap")
            os.replace(self.root, output)  # an empty folder is replaced in the same step
            return
        aside = Path(tempfile.mkdtemp(dir=output.parent, prefix=_temporary_prefix("old", output)))
        os.replace(output, aside)
        try:
            failing_at("output-swap")
            os.replace(self.root, output)
        except BaseException:
            os.replace(aside, output)
            raise
        shutil.rmtree(aside, ignore_errors=True)


def prepare_work_tree(input_root, output_root, *, force=False, in_place=False, dry_run=False):
    """Check the folders, copy the input into a temporary folder and return the
    `WorkTree`. Raises `WorkTreeError`, having written nothing, when the folders cannot
    be used; `output_root` must not exist, be empty, or (with `force`) be a folder whose
    contents may be replaced; it must not be the input folder, lie inside it or contain it.
    With `dry_run` no output is needed (any given is ignored) and the tree has no
    destination.
    """
    source = check_input_root(input_root)
    if dry_run:
        root = _make_temporary_folder(Path(tempfile.gettempdir()).resolve(), "vorn-dry-run-")
        copied = _copy(source, root, links="resolve", left_out=[], created_parents=[])
        return WorkTree(source, None, root, False, copied, [])
    if in_place:
        if output_root is not None:
            raise WorkTreeError("--output and --in-place exclude each other")
        root = _make_temporary_folder(source, WORK_FOLDER_PREFIX)
        copied = _copy(source, root, links="mirror", left_out=[root], created_parents=[])
        return WorkTree(source, source, root, True, copied, [])
    if output_root is None:
        raise WorkTreeError("no output folder given (--output OUT, or --in-place to rewrite the input)")
    output = check_output_root(source, output_root)
    if output.exists() and any(output.iterdir()):
        if not force:
            raise WorkTreeError(f"output folder {output} is not empty (--force replaces its contents)")
        check_replaceable(output)
    created_parents = _make_parents(output.parent)
    root = _make_temporary_folder(output.parent, _temporary_prefix("new", output), created_parents)
    copied = _copy(source, root, links="resolve", left_out=[], created_parents=created_parents)
    return WorkTree(source, output, root, False, copied, created_parents)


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


def _temporary_prefix(kind, output):
    # Short enough that the name stays within the 255 bytes a file name may have.
    return f".vorn-{kind}-{output.name[:100]}-"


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


def _make_temporary_folder(parent, prefix, created_parents=()):
    try:
        return Path(tempfile.mkdtemp(dir=parent, prefix=prefix))
    except OSError as error:
        _remove_folders(created_parents)
        raise WorkTreeError(f"cannot create a folder in {parent}: {error.strerror or error}") from error


def _copy(source, root, *, links, left_out, created_parents):
    try:
        return tree_copy.copy_tree(source, root, links=links, left_out=left_out)
    except BaseException as error:
        shutil.rmtree(root, ignore_errors=True)
        _remove_folders(created_parents)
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
