"""Code bytes: how much code a Python file holds, whatever its layout. The file is parsed
and printed again by ast.unparse with its docstrings set aside, so comments, blank
lines, layout and docstrings do not count, and a file vorn rewrote measures the same
way as the file it came from."""

import ast
from pathlib import Path

DOCUMENTED = (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)


def without_docstrings(tree):
    for node in ast.walk(tree):
        if isinstance(node, DOCUMENTED) and node.body and is_docstring(node.body[0]):
            node.body = node.body[1:] or [ast.Pass()]
    return tree


def is_docstring(statement):
    return (isinstance(statement, ast.Expr) and isinstance(statement.value, ast.Constant)
            and isinstance(statement.value.value, str))


def code_bytes(path):
    """Bytes of `path` as ast.unparse prints it without docstrings (UTF-8); 0 for a file
    that does not parse."""
    try:
        tree = ast.parse(Path(path).read_bytes(), str(path))
    except (SyntaxError, ValueError):
        return 0
    return len(ast.unparse(without_docstrings(tree)).encode())


def python_files(root):
    """The .py files below `root`, bytecode caches aside."""
    return sorted(path for path in Path(root).rglob("*.py") if "__pycache__" not in path.parts)


def tree_code_bytes(root):
    return sum(code_bytes(path) for path in python_files(root))
