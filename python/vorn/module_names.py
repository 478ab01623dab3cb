"""The names a module's source binds, read with `ast` (nothing is imported)."""

import ast

# Statements whose bodies run at the level of the module or class they are in.
_BLOCKS = (ast.If, ast.Try, ast.With, ast.AsyncWith, ast.For, ast.AsyncFor, ast.While)
if hasattr(ast, "TryStar"):
    _BLOCKS += (ast.TryStar,)


def bound_names(path):
    """The names the module at `path` binds at module level (definitions, assignments,
    imports, also inside `if`, `try`, `with` and loops) and, dotted, in the bodies of its
    classes; none when it cannot be read or parsed."""
    try:
        with open(path, "rb") as file:
            tree = ast.parse(file.read())
    except (OSError, SyntaxError, ValueError):
        return []
    names = []
    pending = [("", tree.body)]
    while pending:
        prefix, body = pending.pop()
        for statement in body:
            names.extend(prefix + name for name in names_bound_by(statement))
            if isinstance(statement, ast.ClassDef):
                pending.append((f"{prefix}{statement.name}.", statement.body))
            elif isinstance(statement, _BLOCKS):
                for block in (statement.body, getattr(statement, "orelse", []), getattr(statement, "finalbody", [])):
                    pending.append((prefix, block))
                for handler in getattr(statement, "handlers", []):
                    pending.append((prefix, handler.body))
    return names


def names_bound_by(statement):
    if isinstance(statement, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
        return [statement.name]
    if isinstance(statement, (ast.Import, ast.ImportFrom)):
        return [alias.asname or alias.name.split(".")[0] for alias in statement.names if alias.name != "*"]
    targets = []
    if isinstance(statement, ast.Assign):
        targets = statement.targets
    elif isinstance(statement, (ast.AnnAssign, ast.AugAssign)):
        targets = [statement.target]
    elif isinstance(statement, (ast.For, ast.AsyncFor)):
        targets = [statement.target]
    elif isinstance(statement, (ast.With, ast.AsyncWith)):
        targets = [item.optional_vars for item in statement.items if item.optional_vars is not None]
    names = []
    for target in targets:
        names.extend(node.id for node in ast.walk(target) if isinstance(node, ast.Name))
    return names
