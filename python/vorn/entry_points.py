"""The objects of the packages that installed distributions name as plugin entry points.

A distribution's ``*.dist-info/entry_points.txt`` names objects as ``module:attribute``:
plugins that programs find by their group (``entry_points(group=...)``) and load.
Nothing imports them where vorn can see it, so each module named is reached and each
object kept. Console and GUI scripts are not plugins: they start a program of their own,
and are entries only when the run is asked for them (``--entry-point``).
"""

import configparser
import os

from vorn.distributions.entry_points import SCRIPT_GROUPS


def entry_points_in_package(root, packages):
    """(module, full name) of every plugin entry point that the ".dist-info" folders
    directly in `root` name below one of `packages` (a name or a list), in the files'
    order; the full name is the module and the attribute joined by a dot
    (``pkg.cli:main`` gives ``("pkg.cli", "pkg.cli.main")``)."""
    packages = [packages] if isinstance(packages, str) else list(packages)
    found = []
    try:
        folders = sorted(entry.name for entry in os.scandir(root) if entry.name.endswith(".dist-info"))
    except OSError:
        return found
    for folder in folders:
        parser = configparser.ConfigParser(delimiters=("=",), interpolation=None)
        parser.optionxform = str
        try:
            with open(os.path.join(root, folder, "entry_points.txt"), encoding="utf-8") as text:
                parser.read_file(text)
        except (OSError, UnicodeDecodeError, configparser.Error):
            continue
        for section in parser.sections():
            if section in SCRIPT_GROUPS:
                continue
            for value in parser[section].values():
                # "module:attribute.more [extra]"; a bare module names the module alone.
                reference = value.split("[")[0].strip()
                module, _, attribute = reference.partition(":")
                module, attribute = module.strip(), attribute.strip()
                if not any(module == package or module.startswith(package + ".") for package in packages):
                    continue
                found.append((module, f"{module}.{attribute}" if attribute else module))
    return found
