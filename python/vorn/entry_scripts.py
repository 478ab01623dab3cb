"""Entries given as paths to scripts (``app.py``, ``scripts/tool.py``) rather than module
names.

An entry that holds a "/" or ends in ".py" and names a file (relative to the current
folder, else to INPUT) is a script. One inside INPUT is the module its path names there
(``scripts/tool.py`` is ``scripts.tool``). One outside INPUT is the module named by its
file name, found in its own folder, which is searched before INPUT, as Python searches a
script's folder first: it and what it imports from there are collected and counted whole,
and never written (they lie outside the tree shaken).
"""

import os
from pathlib import Path

from vorn.errors import EXIT_BAD_INPUT, ShakeError
from vorn.module_paths import identifier_module_name

SCRIPT_SUFFIXES = (".py", ".pyw")


def entries_and_roots(entries, input_root):
    """The module names of `entries` and the folders of the scripts outside
    `input_root` (resolved), to search before it."""
    names, roots = [], []
    for entry in entries:
        script = script_path(entry, input_root)
        if script is None:
            names.append(entry)
            continue
        if script.is_relative_to(input_root):
            names.append(module_name_inside(entry, script, input_root))
        else:
            names.append(script.stem)
            if script.parent not in roots:
                roots.append(script.parent)
    return names, roots


def script_path(entry, input_root):
    """The resolved file `entry` names when it is a script's path, else None."""
    if "/" not in entry and os.sep not in entry and not entry.endswith(SCRIPT_SUFFIXES):
        return None
    for base in (Path.cwd(), Path(input_root)):
        candidate = base / entry
        if candidate.is_file():
            return candidate.resolve()
    if "/" in entry or os.sep in entry:
        raise ShakeError(f"entry script {entry!r} not found (in the current folder or in {input_root})", EXIT_BAD_INPUT)
    return None  # "pkg.py": a module named py in the package pkg


def module_name_inside(entry, script, input_root):
    name = identifier_module_name(script.relative_to(input_root).parts)
    if not name:
        raise ShakeError(f"entry script {entry!r} lies in INPUT at a path that is no module name: give its module name", EXIT_BAD_INPUT)
    return name
