"""Probe how deeply each construct may nest before the parser gives up, for the
installed core and for the running CPython, and print the two side by side.

    python bench/nesting_limits.py

For each construct, a binary search finds the deepest nesting that parses: with
`ast.parse` and with `compile` (which adds the compiler's own limits) for CPython, and
with the core's reference counter (which parses the module first) for vorn. The text
of a probe is built by the construct's function from a depth; every probe is run
once per depth, so the search is only meaningful if acceptance falls with depth, which
holds for every construct here.
"""

import ast
import contextlib
import os
import sys
import tempfile
from pathlib import Path


def wrap(opening, inner, closing):
    return lambda depth: "x = " + opening * depth + inner + closing * depth + "\n"


def chain(first, joint):
    return lambda depth: "x = " + first + joint * depth + "\n"


def blocks(depth):
    return "".join(" " * level + "if x:\n" for level in range(depth)) + " " * depth + "pass\n"


def f_strings(depth):
    text = "1"
    for _ in range(depth):
        text = 'f"{' + text + '}"'
    return "x = " + text + "\n"


def format_specs(depth):
    text = "y"
    for _ in range(depth):
        text = "{x:" + text + "}"
    return 'x = f"' + text + '"\n'


def class_blocks(depth):
    # Nested definitions reach the indentation limit too; kept apart from `if` because
    # the compiler counts scopes, not blocks.
    return "".join(" " * level + f"def f{level}():\n" for level in range(depth)) + " " * depth + "pass\n"


def with_blocks(depth):
    return "".join(" " * level + "with x:\n" for level in range(depth)) + " " * depth + "pass\n"


CONSTRUCTS = {
    "parentheses (((x)))": wrap("(", "1", ")"),
    "lists [[[x]]]": wrap("[", "1", "]"),
    "calls f(f(f(x)))": wrap("f(", "1", ")"),
    "indented blocks (if)": blocks,
    "nested with blocks": with_blocks,
    "nested function definitions": class_blocks,
    "f-strings in f-strings": f_strings,
    "format specs in format specs": format_specs,
    "unary minus - - - x": lambda depth: "x = " + "-" * depth + "1\n",
    "not not not x": lambda depth: "x = " + "not " * depth + "1\n",
    "lambda: lambda: x": lambda depth: "x = " + "lambda: " * depth + "1\n",
    "conditional a if b else ...": lambda depth: "x = " + "1 if 1 else " * depth + "1\n",
    "power a ** a ** ...": chain("1", " ** 1"),
    "sum a + a + ...": chain("1", " + 1"),
    "attributes a.b.c...": chain("a", ".b"),
    "subscripts a[0][0]...": chain("a", "[0]"),
    "calls a()()()...": chain("a", "()"),
}


def cpython_parses(text):
    try:
        ast.parse(text)
    except (SyntaxError, RecursionError, MemoryError):
        return False
    return True


def cpython_compiles(text):
    try:
        compile(text, "<probe>", "exec")
    except (SyntaxError, RecursionError, MemoryError):
        return False
    return True


class CoreProbe:
    def __init__(self):
        import _vorn_rs

        self.core = _vorn_rs
        self.folder = tempfile.TemporaryDirectory()
        self.path = Path(self.folder.name) / "probe.py"

    def __call__(self, text):
        self.path.write_text(text)
        with silenced_stderr():
            try:
                self.core.ReferencesCounter({}, {}, set()).visit_module("probe", self.path)
            except BaseException as error:
                if type(error).__name__ != "FatalError":
                    raise
                return False
        return True


@contextlib.contextmanager
def silenced_stderr():
    # The core writes the text of a fatal error to stderr as well as raising it.
    sys.stderr.flush()
    saved = os.dup(2)
    with open(os.devnull, "w") as null:
        os.dup2(null.fileno(), 2)
    try:
        yield
    finally:
        os.dup2(saved, 2)
        os.close(saved)


def deepest(accepts, build, high=20000):
    """The largest depth in [0, high] whose text `accepts`; `high` if all do."""
    if accepts(build(high)):
        return high
    low = 0
    while high - low > 1:
        middle = (low + high) // 2
        if accepts(build(middle)):
            low = middle
        else:
            high = middle
    return low


def main():
    core = CoreProbe()
    print(f"CPython {sys.version.split()[0]}; depths accepted (deepest that parses)")
    print(f"| construct | vorn | CPython ast.parse | CPython compile |")
    print(f"|---|---|---|---|")
    for name, build in CONSTRUCTS.items():
        limits = [deepest(probe, build) for probe in (core, cpython_parses, cpython_compiles)]
        print(f"| {name} | " + " | ".join(str(limit) for limit in limits) + " |", flush=True)


if __name__ == "__main__":
    main()
