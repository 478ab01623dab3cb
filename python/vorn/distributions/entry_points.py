"""Entry points of the installed distributions (``entry_points.txt``, an INI file of
groups, each line ``name = module:attribute [extras]``).

Plugins (every group but the scripts') are objects that programs find by their group
and load; nothing imports them where vorn can see it, so `plugin_entry_points` lists
those of the packages shaken, whose modules are reached and objects kept.

`find_entry_points` turns the ``--entry-point`` names into entries of the program: a
console script's name (group ``console_scripts``, then ``gui_scripts``) or
``group:name``. `prune_entry_points`, after the shake, keeps in each file the entry
points that still load (their module reached by the run and still there, their
attribute still bound in it), and drops the others' lines, and their scripts in
``bin/``: a module that the run did not reach is not known to import, since names it
imports from the packages shaken may be gone.
"""

import os

from pathlib import Path

from vorn.distributions.files import drop_file, remove_emptied_folders, write_beside
from vorn.errors import EXIT_BAD_INPUT, ShakeError

ENTRY_POINTS_FILE = "entry_points.txt"
SCRIPT_GROUPS = ("console_scripts", "gui_scripts")


class EntryPoint:
    """One line of an ``entry_points.txt``: its group, name and target."""

    __slots__ = ("group", "name", "module", "attribute", "line")

    def __init__(self, group, name, module, attribute, line):
        self.group: str = group
        self.name: str = name
        self.module: str = module
        self.attribute: str = attribute  # dotted, or "" for a module alone
        self.line: int = line  # index of its line in the file

    @property
    def label(self):
        return f"{self.group}:{self.name}"

    def names_to_keep(self):
        """The module and every dotted prefix of the attribute, fully qualified."""
        names = [self.module]
        if self.attribute:
            parts = self.attribute.split(".")
            names.extend(f"{self.module}.{'.'.join(parts[: depth + 1])}" for depth in range(len(parts)))
        return names


def parse_entry_points(text):
    """The entry points of an ``entry_points.txt`` text, in order."""
    found = []
    group = None
    for index, raw in enumerate(text.splitlines()):
        line = raw.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1].strip()
            continue
        name, equals, value = line.partition("=")
        if group is None or not equals:
            continue
        target = value.split("[", 1)[0].strip()
        module, _, attribute = target.partition(":")
        found.append(EntryPoint(group, name.strip(), module.strip(), attribute.strip(), index))
    return found


def read_entry_points(distribution):
    path = os.path.join(distribution.dist_info, ENTRY_POINTS_FILE)
    try:
        with open(path, encoding="utf-8", newline="") as file:
            text = file.read()
    except (OSError, UnicodeDecodeError):
        return None, []
    return text, parse_entry_points(text)


def plugin_entry_points(distributions, packages):
    """(module, full name) of every plugin entry point that `distributions` name below
    one of `packages`, in the files' order; the full name is the module and the
    attribute joined by a dot (``pkg.cli:main`` gives ``("pkg.cli", "pkg.cli.main")``).
    Console and GUI scripts are not plugins: they start a program of their own, and are
    entries only when the run is asked for them (`find_entry_points`)."""
    found = []
    for distribution in distributions:
        for entry in read_entry_points(distribution)[1]:
            if entry.group in SCRIPT_GROUPS:
                continue
            if any(entry.module == package or entry.module.startswith(package + ".") for package in packages):
                found.append((entry.module, f"{entry.module}.{entry.attribute}" if entry.attribute else entry.module))
    return found


def find_entry_points(specs, distributions):
    """The `EntryPoint` of each ``--entry-point`` text: NAME (a console or GUI script) or
    GROUP:NAME. Raises `ShakeError` for one that no distribution declares."""
    if not specs:
        return []
    declared = [entry for distribution in distributions for entry in read_entry_points(distribution)[1]]
    found = []
    for spec in specs:
        group, colon, name = spec.rpartition(":")
        groups = (group,) if colon else SCRIPT_GROUPS
        if colon and not any(entry.group == group for entry in declared):
            raise ShakeError(f"entry point group {group!r} is declared by no distribution in INPUT", EXIT_BAD_INPUT)
        matches = [entry for entry in declared if entry.group in groups and entry.name == name]
        if not matches:
            where = f"group {group!r}" if colon else "console_scripts or gui_scripts"
            raise ShakeError(f"entry point {name!r} is not in {where} of any distribution in INPUT", EXIT_BAD_INPUT)
        found.append(matches[0])
    return found


def prune_entry_points(distribution, collected, is_bound, report):
    """Drop from the distribution's ``entry_points.txt`` (and ``bin/``) the entry points
    that no longer load; returns their labels. `collected` maps the modules the run
    reached to their files; `is_bound(path, attribute)` tells whether the module file
    still binds the attribute."""
    text, entries = read_entry_points(distribution)
    dropped = [entry for entry in entries if not loads(entry, collected, is_bound)]
    if not dropped:
        return []
    lines = text.splitlines(keepends=True)
    gone = {entry.line for entry in dropped}
    write_beside(os.path.join(distribution.dist_info, ENTRY_POINTS_FILE), "".join(line for index, line in enumerate(lines) if index not in gone))
    report.metadata_rewritten.append(Path(distribution.dist_info, ENTRY_POINTS_FILE))
    scripts = [
        script
        for entry in dropped
        if entry.group in SCRIPT_GROUPS
        for script in distribution.scripts
        if os.path.basename(script) in (entry.name, entry.name + ".exe", entry.name + "-script.py")
    ]
    for script in scripts:
        drop_file(script, report)
    remove_emptied_folders(scripts, distribution.root, report)
    return [entry.label for entry in dropped]


def loads(entry, collected, is_bound):
    path = collected.get(entry.module)
    if path is None or not os.path.isfile(path):
        return False
    return not entry.attribute or not path.endswith(".py") or is_bound(path, entry.attribute)
