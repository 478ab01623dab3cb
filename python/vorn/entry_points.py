"""The objects of the package that installed distributions name as entry points.

A distribution's ``*.dist-info/entry_points.txt`` names objects as ``module:attribute``
(console scripts, plugins that other programs load by their group). Nothing imports them
where vorn can see it, so each module named is reached and each object kept.
"""

import configparser
import os


def entry_points_in_package(root, package):
    """(module, full name) of every entry point that the ".dist-info" folders directly in
    `root` name below `package`, in the files' order; the full name is the module and
    the attribute joined by a dot (``pkg.cli:main`` gives ``("pkg.cli", "pkg.cli.main")``)."""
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
            for value in parser[section].values():
                # "module:attribute.more [extra]"; a bare module names the module alone.
                reference = value.split("[")[0].strip()
                module, _, attribute = reference.partition(":")
                module, attribute = module.strip(), attribute.strip()
                if module != package and not module.startswith(package + "."):
                    continue
                found.append((module, f"{module}.{attribute}" if attribute else module))
    return found
