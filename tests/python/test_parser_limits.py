"""How deeply the core's parser lets constructs nest, against CPython's `ast.parse`.

Each construct is parsed at the deepest nesting both accept and one level deeper.
Where CPython's limit is a syntax rule (brackets, indentation, nested f-strings,
format specs) the core must draw the line at the same depth. Where CPython stops for
want of stack (long operator chains, deep unary operators and lambdas), the core's
own nesting limit applies instead, and the tests pin it. The README lists them all;
bench/nesting_limits.py measures them.
"""

import ast
from pathlib import Path

import pytest

import _vorn_rs
from test_driver import needs_core

CORE_NESTING_LIMIT = 3500  # one more than the deepest nesting the core accepts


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


def indented_blocks(depth):
    return "".join(" " * level + "if x:\n" for level in range(depth)) + " " * depth + "pass\n"


# construct: (text of a given depth, deepest depth CPython accepts, its message past it)
SYNTAX_LIMITS = {
    "parentheses": (lambda depth: "x = " + "(" * depth + "1" + ")" * depth + "\n", 200, "too many nested parentheses"),
    "lists": (lambda depth: "x = " + "[" * depth + "1" + "]" * depth + "\n", 200, "too many nested parentheses"),
    "indented blocks": (indented_blocks, 99, "too many levels of indentation"),
    "format specs": (format_specs, 3, "f-string: expressions nested too deeply"),
    "f-strings": (f_strings, 149, "too many nested f-strings"),
}

# Constructs that CPython refuses only when its parser runs out of stack.
STACK_BOUND = {
    "unary minus": lambda depth: "x = " + "-" * depth + "1\n",
    "not": lambda depth: "x = " + "not " * depth + "1\n",
    "lambda": lambda depth: "x = " + "lambda: " * depth + "1\n",
    "conditional": lambda depth: "x = " + "1 if 1 else " * depth + "1\n",
    "power": lambda depth: "x = 1" + " ** 1" * depth + "\n",
    "sum": lambda depth: "x = 1" + " + 1" * depth + "\n",
    "attributes": lambda depth: "x = a" + ".b" * depth + "\n",
    "calls": lambda depth: "x = a" + "()" * depth + "\n",
}


def core_error(tmp_path, text):
    """The core's parse error for `text`, or None when it parses."""
    path = tmp_path / "probe.py"
    path.write_text(text)
    try:
        _vorn_rs.ReferencesCounter({}, {}, set()).visit_module("probe", path)
    except BaseException as error:
        if type(error).__name__ != "FatalError":
            raise
        return str(error)
    return None


def cpython_error(text):
    try:
        ast.parse(text)
    except (SyntaxError, MemoryError, RecursionError) as error:
        return str(error)
    return None


@needs_core
@pytest.mark.parametrize("build, deepest, message", list(SYNTAX_LIMITS.values()), ids=list(SYNTAX_LIMITS))
def test_syntax_limits_are_cpythons(tmp_path, build, deepest, message):
    assert cpython_error(build(deepest)) is None
    assert message in cpython_error(build(deepest + 1))
    assert core_error(tmp_path, build(deepest)) is None
    error = core_error(tmp_path, build(deepest + 1))
    assert error is not None and message in error


@needs_core
@pytest.mark.parametrize("construct", STACK_BOUND)
def test_the_cores_nesting_limit_stops_deep_expressions_with_a_syntax_error(tmp_path, construct):
    build = STACK_BOUND[construct]
    assert core_error(tmp_path, build(CORE_NESTING_LIMIT - 3)) is None
    error = core_error(tmp_path, build(CORE_NESTING_LIMIT + 1))
    assert error is not None and "too many nested expressions or statements" in error


@needs_core
def test_deeper_than_both_limits_is_an_error_not_a_crash(tmp_path):
    for build in STACK_BOUND.values():
        text = build(100_000)
        assert cpython_error(text) is not None
        assert "too many nested expressions or statements" in core_error(tmp_path, text)
