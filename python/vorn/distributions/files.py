"""Writing and deleting the files of distributions in the work tree, as the run's
report records them (so that they go into place with the rest of the shaken tree)."""

import os
import tempfile
from pathlib import Path


def write_beside(path, text):
    """Replace the file at `path` by `text` through a temporary file beside it, keeping
    its mode."""
    folder = os.path.dirname(path)
    mode = os.stat(path).st_mode & 0o7777
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix=".vorn-metadata-")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8", errors="surrogateescape", newline="") as file:
            file.write(text)
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def drop_file(path, report):
    """Delete the file at `path` and record it as dropped; returns its size (None when
    it was not there)."""
    size = size_or_none(path)
    if size is None:
        return None
    os.unlink(path)
    report.files_dropped.append(Path(path))
    report.sizes_of_files_dropped[Path(path)] = size
    return size


def remove_emptied_folders(files, root, report):
    """Remove the folders of `files` (texts) that are empty now, then their emptied
    parents, up to `root` (which stays); recorded as dropped."""
    for folder in sorted({os.path.dirname(path) for path in files}, key=len, reverse=True):
        while folder != root and folder.startswith(root + os.sep) and is_empty_folder(folder):
            os.rmdir(folder)
            report.folders_dropped.append(Path(folder))
            folder = os.path.dirname(folder)


def is_empty_folder(folder):
    try:
        with os.scandir(folder) as entries:
            return next(entries, None) is None
    except OSError:
        return False


def size_or_none(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return None
