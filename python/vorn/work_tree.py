"""The folder a run rewrites: a fresh copy of the input tree, or the input itself.

A run only ever changes files inside the tree returned by `prepare_work_tree`. The copy
leaves out ``__pycache__`` folders (their bytecode would describe the code before
shaking, and a stray cache folder would keep an emptied package folder alive) and
copies the files that symbolic links point to rather than the links, so that
rewriting a file of the copy can never write through a link to a file elsewhere.
"""

import os
import shutil
from pathlib import Path


class WorkTreeError(Exception):
    """The input or output folder given by the user cannot be used."""


def prepare_work_tree(input_root, output_root, *, force=False, in_place=False):
    """Check the folders and return the resolved root of the tree to rewrite.

    With `in_place` the input itself is returned. Otherwise `input_root` is copied to
    `output_root`, which must not exist, be empty, or (with `force`) have its contents
    replaced; it must not be the input folder, lie inside it or contain it.
    """
    source = check_input_root(input_root)
    if in_place:
        if output_root is not None:
            raise WorkTreeError("--output and --in-place exclude each other")
        return source
    if output_root is None:
        raise WorkTreeError("no output folder given (--output OUT, or --in-place to rewrite the input)")
    output = check_output_root(source, output_root)
    if output.exists() and any(output.iterdir()):
        if not force:
            raise WorkTreeError(f"output folder {output} is not empty (--force replaces its contents)")
        _clear_folder(output)
    try:
        shutil.copytree(
            source,
            output,
            ignore=shutil.ignore_patterns("__pycache__"),
            ignore_dangling_symlinks=True,
            dirs_exist_ok=True,
        )
    except (OSError, shutil.Error) as error:
        raise WorkTreeError(f"cannot copy {source} to {output}: {error}") from error
    return output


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


def _clear_folder(folder):
    # Replacing the contents of the current folder, an ancestor of it or of the home
    # folder is never what was meant.
    for precious in (Path.cwd().resolve(), Path.home().resolve()):
        if precious.is_relative_to(folder):
            raise WorkTreeError(f"refusing to replace the contents of {folder}, which contains {precious}")
    for child in folder.iterdir():
        if child.is_dir() and not child.is_symlink():
            shutil.rmtree(child)
        else:
            child.unlink()


def is_inside(path, root):
    """Whether `path`, with every link followed, is a file under `root` (resolved)."""
    return Path(os.path.realpath(path)).is_relative_to(root)
