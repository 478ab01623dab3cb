"""Aliases for vendored copies, expanded to the names below them.

``--alias OLD=NEW`` says that module OLD stands for module NEW: a copy vendored as
``pkg._vendor.tinylib`` that the program imports as ``tinylib`` (through ``sys.path`` or
``sys.modules`` at run time) is ``--alias tinylib=pkg._vendor.tinylib``. The core follows
an alias for the very name given only, while the program reads names below it
(``tinylib.bracket``, ``tinylib.sub.Class.method``). So before collecting, each alias is
expanded to every module below NEW and every name those modules bind at module level or
in class bodies (`vorn.module_names`): OLD.sub.name stands for NEW.sub.name.
"""

import os

from vorn import tree_walk
from vorn.tree_walk import CACHE_FOLDERS
from vorn.common import module_spec
from vorn.module_names import bound_names
from vorn.module_paths import identifier_module_name


def expand_aliases(import_aliases):
    """`import_aliases` with, for each OLD=NEW whose NEW `module_spec` finds, an alias
    for every module and name below NEW; an alias given stays as given."""
    expanded = dict(import_aliases)
    for old, new in import_aliases.items():
        found = module_spec.find_module_path(new)
        if found is None:
            continue
        for module_name, path in modules_below(new, found):
            rest = module_name[len(new) :]
            expanded.setdefault(old + rest, module_name)
            for name in bound_names(path):
                expanded.setdefault(f"{old}{rest}.{name}", f"{module_name}.{name}")
    return expanded


def modules_below(name, found):
    """(module name, source file) of the module `found` for `name` and, for a package,
    of every module below it."""
    if found.origin is not None and found.origin.endswith(".py"):
        yield name, found.origin
    for folder in found.submodule_search_locations or ():
        for entry in tree_walk.walk(folder, CACHE_FOLDERS, real_paths=False):
            if not entry.is_file or not entry.path.endswith(".py"):
                continue
            below = identifier_module_name(os.path.relpath(entry.path, folder).split(os.sep))
            if below:
                yield f"{name}.{below}", entry.path
