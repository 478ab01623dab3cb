"""The fully qualified names given by options (--keep, --safe-decorator, --alias): the
module each lies in, and whether it names anything the run can find.

A name is ``module.rest``: the longest dotted prefix that the module lookup finds (or a
standard-library module), then the names below it. It names something known when its
module is found and the first of the rest is bound anywhere in that module (by a
definition, an assignment, an import, or anything else that binds a name: more than its
top binds, so that a warning is never given for a name that is there), or the module may
bind names that cannot be read from it (a star import, a module-level ``__getattr__``, a
store into ``globals()``). Nothing is imported or run: a module's source is read with
`ast`.
"""

import ast
import builtins
import sys

from vorn.common import module_spec


def module_holding(name):
    """(module name, module origin or None) of the longest prefix of `name` that names a
    module, the whole name included; None when no prefix does. For a name in the
    standard library, its top-level module without origin: it is not looked for."""
    parts = name.split(".")
    if parts[0] in sys.stdlib_module_names:
        return parts[0], None
    for length in range(len(parts), 0, -1):
        prefix = ".".join(parts[:length])
        found = module_spec.find_module_path(prefix)
        if found is not None:
            return prefix, found.origin
    return None


def names_something_known(name):
    """Whether `name` names a module, or a name bound in a module found, as the module
    docstring says; a builtin name (`property`) is known too."""
    if name in vars(builtins) or name.startswith("__builtin__."):
        return True
    held = module_holding(name)
    if held is None:
        return False
    module, origin = held
    if module == name or origin is None or not origin.endswith(".py"):
        # The module itself, a standard-library one or one whose names are not read here.
        return True
    first = name[len(module) + 1 :].split(".")[0]
    bound = top_level_names(origin)
    return bound is None or first in bound


def top_level_names(path):
    """The names the module at `path` binds anywhere, or None when it may bind others
    at its top (or cannot be read)."""
    try:
        with open(path, "rb") as source:
            tree = ast.parse(source.read())
    except (OSError, SyntaxError, ValueError):
        return None
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.Name) and isinstance(node.ctx, ast.Store):
            names.add(node.id)
        elif isinstance(node, ast.alias):
            if node.name == "*":
                return None
            names.add(node.asname or node.name.split(".")[0])
        elif isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "globals":
            return None
    return None if "__getattr__" in names else names


def modules_to_reach(names):
    """The modules that hold `names` (--keep), to collect with the entry modules."""
    modules = []
    for name in names:
        held = module_holding(name)
        if held is not None and held[1] is not None and held[0] not in modules:
            modules.append(held[0])
    return modules


def unknown_option_names(keep, safe_decorators, import_aliases):
    """A warning for each name of these options that names nothing known, in the
    options' order: (option, name)."""
    warnings = []
    for option, names in (
        ("--keep", keep),
        ("--safe-decorator", safe_decorators),
        ("--alias", [target for target in import_aliases.values()]),
    ):
        for name in names:
            if not names_something_known(name):
                warnings.append((option, name))
    return warnings
