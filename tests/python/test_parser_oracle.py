"""Our parser against the running CPython's: same trees, positions included, over the
standard library and a few large packages; the same verdicts on broken sources; hand-made
trees for syntax newer than this interpreter; and no crash on absurdly deep input.

All runs go through the `vorn-syntax` tool, many sources per process.
"""

import ast
import io
import json
import random
import subprocess
import sys
import threading
import tokenize
from pathlib import Path

import pytest

# The corpus holds long chains (a few hundred `+` in a row): room for walking them.
sys.setrecursionlimit(20_000)

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import ast_json  # noqa: E402
import python_corpus  # noqa: E402
from python_corpus import cpython_tree, utf8_source  # noqa: E402

TOOL = Path(sys.executable).parent / "vorn-syntax"
CORPUS_PACKAGES = ("docutils", "pygments", "jinja2")


def run_tool(args, stdin=b"", timeout=600):
    return subprocess.run([str(TOOL), *args], input=stdin, capture_output=True, timeout=timeout)


# ----- Corpus -----


def corpus_files():
    return python_corpus.corpus_files(CORPUS_PACKAGES)


# ----- Deliberate differences -----
#
# None that the corpus shows: identifiers are NFKC-normalised as CPython does it (the name
# `ﬁ` is stored as `fi`; only a name whose normal form is a keyword, such as a fullwidth
# `ｉｆ`, stays as written, so that it prints back as a name), and where CPython's
# positions look arbitrary (the Constant of merged string
# parts, the text of a `{x=}` field, a format spec from its `:` to the closing brace) the
# dump reproduces them.


def first_difference(ours, theirs, path="$"):
    """Where two JSON values first differ, as a path with both values, or None."""
    if type(ours) is not type(theirs):
        return f"{path}: ours {str(ours)[:200]} / CPython {str(theirs)[:200]}"
    if isinstance(ours, dict):
        for key in list(theirs) + [k for k in ours if k not in theirs]:
            if key not in ours or key not in theirs:
                return f"{path}.{key}: present on one side only"
            found = first_difference(ours[key], theirs[key], f"{path}.{key}")
            if found:
                kind = theirs.get("_type", "")
                where = f" ({kind} at {theirs.get('lineno')}:{theirs.get('col_offset')})" if "lineno" in theirs else ""
                return found if where in found else found + where
        return None
    if isinstance(ours, list):
        if len(ours) != len(theirs):
            return f"{path}: {len(ours)} items / CPython {len(theirs)}"
        for i, (a, b) in enumerate(zip(ours, theirs)):
            found = first_difference(a, b, f"{path}[{i}]")
            if found:
                return found
        return None
    return None if ours == theirs else f"{path}: ours {ours!r} / CPython {theirs!r}"


# ----- (a) Same trees over the corpus -----


def test_trees_equal_cpython_over_corpus(capsys):
    sources = {}
    for path in corpus_files():
        data = utf8_source(path)
        if data is not None:
            tree = cpython_tree(data)
            if tree is not None:
                sources[path] = tree
    paths = list(sources)
    result = run_tool(["dump-many"], "\n".join(str(p) for p in paths).encode() + b"\n", timeout=1200)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    lines = result.stdout.decode().splitlines()
    assert len(lines) == len(paths)

    mismatches = []
    for path, line in zip(paths, lines):
        # Compared as text first (both sides write the same compact JSON); decoded only
        # when the texts differ, to apply the deliberate differences and find the spot.
        theirs_text = ast_json.tree_to_text(sources[path])
        ours_text = ast_json.normalise_text(line)
        if ours_text == theirs_text:
            continue
        ours = json.loads(ours_text)
        if "_error" in ours:
            mismatches.append(f"{path}: we reject: {ours['_error']}")
            continue
        theirs = json.loads(theirs_text)
        if ours != theirs:
            mismatches.append(f"{path}: {first_difference(ours, theirs)}")

    agreeing = len(paths) - len(mismatches)
    with capsys.disabled():
        print(f"\nparser oracle (a): {agreeing}/{len(paths)} files give CPython's tree "
              f"({100.0 * agreeing / len(paths):.2f}%)")
    assert not mismatches, f"{len(mismatches)} files differ:\n" + "\n".join(mismatches[:30])


# ----- (b) Same verdicts on broken sources -----

MUTANT_FILES = 120
MUTANTS_PER_FILE = 25
REQUIRED_AGREEMENT = 0.995


def token_spans(data):
    """Byte ranges of the significant tokens of `data`."""
    text = data.decode("utf-8")
    line_offsets = [0]
    for line in text.splitlines(keepends=True):
        line_offsets.append(line_offsets[-1] + len(line.encode("utf-8")))
    lines = text.splitlines(keepends=True)

    def offset(row, col):
        if row - 1 >= len(lines):
            return line_offsets[-1]
        return line_offsets[row - 1] + len(lines[row - 1][:col].encode("utf-8"))

    spans = []
    skip = {tokenize.ENCODING, tokenize.ENDMARKER, tokenize.NL, tokenize.COMMENT, tokenize.DEDENT}
    for tok in tokenize.tokenize(io.BytesIO(data).readline):
        if tok.type in skip:
            continue
        start, end = offset(*tok.start), offset(*tok.end)
        if end > start:
            spans.append((start, end))
    return spans


def mutants(path, data, rng, count):
    """(mutant source, description) pairs: one token deleted, duplicated or swapped with the next."""
    spans = token_spans(data)
    result = []
    for _ in range(count):
        i = rng.randrange(len(spans) - 1)
        (s, e), (s2, e2) = spans[i], spans[i + 1]
        operation = rng.choice(("delete", "duplicate", "swap"))
        if operation == "delete":
            mutant = data[:s] + data[e:]
        elif operation == "duplicate":
            mutant = data[:e] + b" " + data[s:e] + data[e:]
        else:
            mutant = data[:s] + data[s2:e2] + data[e:s2] + data[s:e] + data[e2:]
        line = data.count(b"\n", 0, s) + 1
        result.append((mutant, f"{path.name}:{line}: {operation} {data[s:e].decode(errors='replace')!r}"))
    return result


def test_rejection_mutants_agree_with_cpython(capsys):
    rng = random.Random(20251217)
    candidates = [p for p in corpus_files()
                  if "test" not in p.parts and 2_000 < p.stat().st_size < 30_000]
    chosen = rng.sample(candidates, min(MUTANT_FILES, len(candidates)))
    cases = []
    for path in chosen:
        data = utf8_source(path)
        if data is None or cpython_tree(data) is None:
            continue
        cases.extend(mutants(path, data, rng, MUTANTS_PER_FILE))
    expected = [cpython_tree(source) is not None for source, _ in cases]
    stream = b"".join(str(len(source)).encode() + b"\n" + source for source, _ in cases)
    result = run_tool(["check-stream"], stream)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    verdicts = result.stdout.decode().splitlines()
    assert len(verdicts) == len(cases)

    disagreements = [(description, accepted, verdict)
                     for (_, description), accepted, verdict in zip(cases, expected, verdicts)
                     if accepted != (verdict == "ok")]
    agreement = 1 - len(disagreements) / len(cases)
    with capsys.disabled():
        print(f"\nparser oracle (b): {len(cases) - len(disagreements)}/{len(cases)} mutants get CPython's "
              f"verdict ({100 * agreement:.2f}%; CPython accepts {sum(expected)})")
        for description, accepted, verdict in disagreements[:20]:
            print(f"  {description}: CPython {'accepts' if accepted else 'rejects'}, we say {verdict}")
    assert agreement >= REQUIRED_AGREEMENT


# ----- (c) Syntax newer than this interpreter: hand-made trees -----


def pos(lineno, col, end_lineno, end_col):
    return {"lineno": lineno, "col_offset": col, "end_lineno": end_lineno, "end_col_offset": end_col}


def node(type_, position=None, **fields):
    result = {"_type": type_, **fields}
    if position:
        result.update(pos(*position))
    return result


def load_name(id_, position):
    return node("Name", position, id=id_, ctx=node("Load"))


def text(value, position):
    return node("Constant", position, value={"str": value}, kind=None)


def expr_module(value, position):
    return node("Module", body=[node("Expr", position, value=value)], type_ignores=[])


def handler(type_, name, body, position):
    return node("ExceptHandler", position, type=type_, name=name, body=body)


def pass_at(line, col):
    return node("Pass", (line, col, line, col + 4))


def try_module(type_name, handler_type, name=None):
    source_handler = handler(handler_type, name, [pass_at(4, 4)], (3, 0, 4, 8))
    return node("Module", body=[node(type_name, (1, 0, 4, 8), body=[pass_at(2, 4)], handlers=[source_handler],
                                     orelse=[], finalbody=[])], type_ignores=[])


NEW_SYNTAX_CASES = [
    # A t-string with a literal, a field with a conversion and a format spec holding a field.
    ("t'a{x!r:>{w}}b'",
     expr_module(node("TemplateStr", (1, 0, 1, 15), values=[
         text("a", (1, 2, 1, 3)),
         node("Interpolation", (1, 3, 1, 13), value=load_name("x", (1, 4, 1, 5)), str="x", conversion=ord("r"),
              format_spec=node("JoinedStr", (1, 7, 1, 12), values=[
                  text(">", (1, 8, 1, 9)),
                  node("Interpolation", (1, 9, 1, 12), value=load_name("w", (1, 10, 1, 11)), str="w",
                       conversion=-1, format_spec=None)])),
         text("b", (1, 13, 1, 14))]), (1, 0, 1, 15))),
    # The debug `=`: its text goes before the field; the conversion defaults to repr.
    ("t'{ x = }'",
     expr_module(node("TemplateStr", (1, 0, 1, 10), values=[
         text(" x = ", (1, 3, 1, 8)),
         node("Interpolation", (1, 2, 1, 9), value=load_name("x", (1, 4, 1, 5)), str=" x", conversion=ord("r"),
              format_spec=None)]), (1, 0, 1, 10))),
    # Nesting: a t-string inside a field, reusing the quote; the `str` is the text as written.
    ("T'{t'{y}'!s}'",
     expr_module(node("TemplateStr", (1, 0, 1, 13), values=[
         node("Interpolation", (1, 2, 1, 12),
              value=node("TemplateStr", (1, 3, 1, 9), values=[
                  node("Interpolation", (1, 5, 1, 8), value=load_name("y", (1, 6, 1, 7)), str="y", conversion=-1,
                       format_spec=None)]),
              str="t'{y}'", conversion=ord("s"), format_spec=None)]), (1, 0, 1, 13))),
    # Raw t-strings, and concatenation of t-strings only.
    ("rt'\\{a}' t'c'",
     expr_module(node("TemplateStr", (1, 0, 1, 13), values=[
         text("\\", (1, 3, 1, 4)),
         node("Interpolation", (1, 4, 1, 7), value=load_name("a", (1, 5, 1, 6)), str="a", conversion=-1,
              format_spec=None),
         text("c", (1, 11, 1, 12))]), (1, 0, 1, 13))),
    # Unparenthesised except types.
    ("try:\n    pass\nexcept A, B:\n    pass\n",
     try_module("Try", node("Tuple", (3, 7, 3, 11), elts=[load_name("A", (3, 7, 3, 8)), load_name("B", (3, 10, 3, 11))],
                                  ctx=node("Load")))),
    ("try:\n    pass\nexcept* A, B:\n    pass\n",
     node("Module", body=[node("TryStar", (1, 0, 4, 8), body=[pass_at(2, 4)], handlers=[
         handler(node("Tuple", (3, 8, 3, 12), elts=[load_name("A", (3, 8, 3, 9)), load_name("B", (3, 11, 3, 12))],
                      ctx=node("Load")), None, [pass_at(4, 4)], (3, 0, 4, 8))], orelse=[], finalbody=[])],
          type_ignores=[])),
    # `return` in `finally` is a warning in 3.14, not an error.
    ("def f():\n    try:\n        pass\n    finally:\n        return\n", None),
]

NEW_SYNTAX_ERRORS = [
    "try:\n    pass\nexcept A, B as e:\n    pass\n",
    "try:\n    pass\nexcept* A, B as e:\n    pass\n",
    "t'{x}' 'a'",
    "'a' t'{x}'",
    "t'{x}' f'{y}'",
    "t'' b''",
    "bt''",
    "tf''",
    "ut''",
    "t'{}'",
    "t'{x!z}'",
    "t'{x:{y:{z:{w}}}}'",
]


@pytest.mark.parametrize("source, expected", NEW_SYNTAX_CASES)
def test_new_syntax_trees(tmp_path, source, expected):
    path = tmp_path / "case.py"
    path.write_text(source)
    result = run_tool(["dump", str(path)])
    assert result.returncode == 0, result.stderr.decode()
    if expected is not None:
        ours = ast_json.normalise(json.loads(result.stdout))
        assert ours == expected, first_difference(ours, expected)


@pytest.mark.parametrize("source", NEW_SYNTAX_ERRORS)
def test_new_syntax_errors(tmp_path, source):
    path = tmp_path / "case.py"
    path.write_text(source)
    result = run_tool(["check", str(path)])
    assert result.returncode == 1, (source, result.stderr.decode())
    assert "Error" in result.stderr.decode()


# ----- Deep nesting: a parse error or a tree, never a crash -----
#
# CPython's limits are kept: 200 nested brackets, 100 indentation levels. Everything else
# nests up to the parser's one depth limit (kMaxNestingDepth in parser.h): deep enough for
# what CPython accepts (a 3,000-term chain), shallow enough for every recursive walk.

DEEP_REJECTED = {
    "100,000 open brackets": "x = " + "(" * 100_000,
    "10,000 nested blocks": "".join(" " * i + "if x:\n" for i in range(10_000)) + " " * 10_000 + "pass\n",
    "100,000-term chain": "x = " + " + ".join(["a"] * 100_000) + "\n",
    "100,000 unary minus": "x = " + "-" * 100_000 + "a\n",
    "5,000 nested lambdas": "f = " + "lambda: " * 5_000 + "0\n",
    "100,000 nested f-string fields": "x = " + "f'{" * 100_000 + "\n",
    "100,000 attribute chain in calls": "x = " + "f(" * 100_000 + ")" * 100_000 + "\n",
}

DEEP_ACCEPTED = {
    "200 nested brackets": "x = " + "(" * 200 + "1" + ")" * 200 + "\n",
    "99 nested blocks": "".join(" " * i + "if x:\n" for i in range(99)) + " " * 99 + "pass\n",
    "3,000-term chain": "x = " + " + ".join(["a"] * 3_000) + "\n",
    "1,500-term chain of calls": "x = a" + ".b()" * 1_500 + "\n",
    "1,000 unary minus": "x = " + "-" * 1_000 + "a\n",
    "500 nested lambdas": "f = " + "lambda: " * 500 + "0\n",
}


def run_checked(args):
    result = run_tool(args, timeout=120)
    assert result.returncode >= 0, f"killed by signal {-result.returncode}"
    return result


@pytest.mark.parametrize("name", list(DEEP_REJECTED))
def test_deep_nesting_is_a_parse_error(tmp_path, name):
    path = tmp_path / "deep.py"
    path.write_text(DEEP_REJECTED[name])
    for command in ("check", "dump"):
        result = run_checked([command, str(path)])
        assert result.returncode == 1, (command, result.stderr[-300:])
        assert b"Error" in result.stderr


@pytest.mark.parametrize("name", list(DEEP_ACCEPTED))
def test_deepest_accepted_inputs_parse_and_dump(tmp_path, name):
    source = DEEP_ACCEPTED[name]
    path = tmp_path / "deep.py"
    path.write_text(source)
    assert run_checked(["check", str(path)]).returncode == 0
    result = run_checked(["dump", str(path)])
    assert result.returncode == 0, result.stderr[-300:]
    # CPython agrees, node for node (compared as counts: the trees are too deep for
    # Python's json module); its own parse runs in a thread with a big stack.
    counts = {}

    def count_cpython_nodes():
        counts.update(count_types(ast.parse(source)))

    threading.stack_size(64 * 1024 * 1024)
    try:
        thread = threading.Thread(target=count_cpython_nodes)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(0)
    dump = result.stdout.decode()
    for type_name, count in counts.items():
        assert dump.count(f'"_type":"{type_name}"') == count, type_name


def count_types(tree):
    counts = {}
    stack = [tree]
    while stack:
        current = stack.pop()
        name = type(current).__name__
        counts[name] = counts.get(name, 0) + 1
        for child in ast.iter_child_nodes(current):
            stack.append(child)
    counts.pop("Load", None)
    counts.pop("Store", None)
    return counts
