"""``--diff``: every change of a run as a unified diff, as ``git diff`` shows it.

The trees are compared byte for byte, so files in any encoding come out as they are.
Only Python source files change in a run, so only they are compared. A deleted file
shows as ``deleted file mode`` with all its lines removed; a last line without a line
break is marked as git marks it.
"""

import difflib
import os
import stat
from pathlib import Path

NO_NEWLINE = b"\\ No newline at end of file\n"


def snapshot_python_files(root):
    """Relative path (with /) -> (bytes, mode) of every ``.py`` file under `root`."""
    root = Path(root)
    files = {}
    for folder, folders, names in os.walk(root):
        folders[:] = sorted(name for name in folders if name != "__pycache__")
        for name in names:
            if name.endswith(".py"):
                path = Path(folder) / name
                relative = path.relative_to(root).as_posix()
                files[relative] = (path.read_bytes(), stat.S_IMODE(path.stat().st_mode))
    return files


def unified_diff_of_trees(before, after):
    """The diff, as bytes, from snapshot `before` to snapshot `after`."""
    chunks = []
    for relative in sorted(before.keys() | after.keys()):
        old, new = before.get(relative), after.get(relative)
        if old is not None and new is not None and old[0] == new[0]:
            continue
        chunks.append(file_diff(relative, old, new))
    return b"".join(chunks)


def file_diff(relative, old, new):
    name = relative.encode("utf-8", errors="surrogateescape")
    header = [b"diff --git a/" + name + b" b/" + name + b"\n"]
    if new is None:
        header.append(f"deleted file mode {git_mode(old[1])}\n".encode())
    elif old is None:
        header.append(f"new file mode {git_mode(new[1])}\n".encode())
    old_lines = old[0].splitlines(keepends=True) if old else []
    new_lines = new[0].splitlines(keepends=True) if new else []
    from_name = b"a/" + name if old is not None else b"/dev/null"
    to_name = b"b/" + name if new is not None else b"/dev/null"
    lines = list(difflib.diff_bytes(difflib.unified_diff, old_lines, new_lines, from_name, to_name, n=3))
    body = []
    for line in lines:
        if not line.endswith(b"\n"):
            line += b"\n" + NO_NEWLINE
        body.append(line)
    return b"".join(header + body)


def git_mode(mode):
    return "100755" if mode & 0o111 else "100644"
