"""What the syntax benchmarks share: the vorn-syntax tool and the corpus of sources."""

import ast
import shutil
import sys
import warnings
from pathlib import Path


def find_tool():
    """vorn-syntax beside this interpreter (the virtual environment's), else on PATH."""
    beside = Path(sys.executable).parent / "vorn-syntax"
    if beside.exists():
        return str(beside)
    found = shutil.which("vorn-syntax")
    if not found:
        sys.exit("vorn-syntax not found: run scripts/setup first")
    return found


def load_corpus(roots):
    """(path, bytes) of every .py file under the roots that is UTF-8 and that ast.parse accepts."""
    files = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for root in roots:
            for path in sorted(Path(root).rglob("*.py")):
                data = path.read_bytes()
                try:
                    data.decode("utf-8")
                    ast.parse(data)
                except (SyntaxError, ValueError, UnicodeDecodeError, RecursionError, MemoryError):
                    continue
                files.append((path, data))
    return files
