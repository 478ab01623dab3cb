"""The corpus of real Python source the oracle tests run over: the running interpreter's
standard library (tests included) and a few large pure-Python packages installed for the
tests (requirements/dev.txt). Shared by the parser and regeneration oracles."""

import ast
import io
import sysconfig
import tokenize
import warnings
from pathlib import Path

STDLIB = "stdlib"


def corpus_roots(packages):
    """(name, folder) pairs: the standard library, then each package's folder."""
    roots = [(STDLIB, Path(sysconfig.get_paths()["stdlib"]))]
    for name in packages:
        module = __import__(name)
        roots.append((name, Path(module.__file__).parent))
    return roots


def corpus_files_by_root(packages):
    """(name, sorted .py paths) pairs, one per root of corpus_roots."""
    result = []
    for name, root in corpus_roots(packages):
        files = []
        for path in sorted(root.rglob("*.py")):
            if name == STDLIB and "site-packages" in path.relative_to(root).parts:
                continue  # the packages installed beside the standard library are not ours to test
            files.append(path)
        result.append((name, files))
    return result


def corpus_files(packages):
    return [path for _, files in corpus_files_by_root(packages) for path in files]


def utf8_source(path):
    """The file's bytes when Python reads them as the same text we do (UTF-8), else None."""
    data = path.read_bytes()
    try:
        text = data.decode("utf-8")
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    except (UnicodeDecodeError, SyntaxError):
        return None
    if encoding not in ("utf-8", "utf-8-sig"):
        try:
            if data.decode(encoding) != text:
                return None
        except (UnicodeDecodeError, LookupError):
            return None
    return data


def cpython_tree(source):
    """CPython's tree of `source`, or None when CPython does not parse it."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            return ast.parse(source)
        except (SyntaxError, ValueError, MemoryError, RecursionError):
            return None
