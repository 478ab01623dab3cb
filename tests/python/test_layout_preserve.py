"""NodesRemover with layout="preserve": the removed statements and import names are cut out
of the text and every other byte is kept; with keep_line_numbers, each cut leaves as many
line breaks as it held, so that every kept line keeps its number.

The table gives the exact text expected of each shape; every text it gives must compile,
and the text kept with its line numbers must hold each kept statement on its original line.
"""

import ast
import io
import re
import tokenize

import pytest

from _vorn_rs import NodesRemover

SPEC = "m"

# (name, source, names counted besides the module, expected, expected with line numbers;
# None there when it is the same as expected).
CASES = [
    ("statement with its comments, decorators and trailing comment",
     "import os\n\n# about f\n# more about f\n@dec\n@other(1)\ndef f():  # f\n    return 1\n\ndef g():\n    return os.sep\n",
     ["os", "m.g"],
     "import os\n\n\ndef g():\n    return os.sep\n",
     "import os\n\n\n\n\n\n\n\n\ndef g():\n    return os.sep\n"),
    ("a comment above a blank line stays",
     "# header\n\nx = 1\ny = 2\n", ["m.y"],
     "# header\n\ny = 2\n",
     "# header\n\n\ny = 2\n"),
    ("a comment at another indentation stays",
     "class C:\n    a = 1\n# about the module\n    b = 2\n", ["m.C", "m.C.a"],
     "class C:\n    a = 1\n# about the module\n",
     "class C:\n    a = 1\n# about the module\n\n"),
    ("a string's last line is no comment",
     'x = """\n# in the string"""\ny = 1\n', ["m.x"],
     'x = """\n# in the string"""\n',
     'x = """\n# in the string"""\n\n'),
    ("semicolons: the first stays", "a = 1; b = 2; c = 3\n", ["m.a"], "a = 1\n", None),
    ("semicolons: the middle stays", "a = 1; b = 2; c = 3\n", ["m.b"], "b = 2\n", None),
    ("semicolons: the ends stay", "a = 1; b = 2; c = 3\n", ["m.a", "m.c"], "a = 1; c = 3\n", None),
    ("semicolons: a trailing one stays", "a = 1; b = 2;  # c\n", ["m.a"], "a = 1;  # c\n", None),
    ("semicolons: all go", "a = 1; b = 2\nc = 3\n", ["m.c"], "c = 3\n", "\nc = 3\n"),
    ("a backslash continuation", "x = 1 + \\\n    2\ny = 3\n", ["m.y"], "y = 3\n", "\n\ny = 3\n"),
    ("a comment line a backslash joins to the line above stays", "x = 1 \\\n# c\ny = 2\n", ["m.x"],
     "x = 1 \\\n# c\n", "x = 1 \\\n# c\n\n"),
    ("a comment ending in a backslash continues nothing", "a = 1  # ^\\\nb = 2\nc = 3\n", ["m.a", "m.c"],
     "a = 1  # ^\\\nc = 3\n", "a = 1  # ^\\\n\nc = 3\n"),
    ("a backslash continuation after a semicolon", "a = 1; \\\n    b = 2\nc = 3\n", ["m.a", "m.c"],
     "a = 1\nc = 3\n", "a = 1 \\\n\nc = 3\n"),
    ("a one-line class keeps a statement", "class C: x = 1; y = 2  # c\n", ["m.C", "m.C.y"],
     "class C: y = 2  # c\n", None),
    ("a one-line class left empty", "class C: x = 1; y = 2  # c\n", ["m.C"], "class C: pass  # c\n", None),
    ("a one-line function left empty", "def f(): x = 1\n", ["m.f"], "def f(): pass\n", None),
    ("a body left empty gets pass at its indentation",
     "class C:\n    # about x\n    x = 1\n\n    def f(self):\n        pass\nz = 0\n", ["m.C", "m.z"],
     "class C:\n    pass\n\nz = 0\n",
     "class C:\n    pass\n\n\n\n\nz = 0\n"),
    ("a body left empty at the end of a text without a line break", "class C:\n    x = (1,\n         2)",
     ["m.C"], "class C:\n    pass", "class C:\n    pass\n"),
    ("a nested body left empty", "def f():\n    def g():\n        v = 1\n    return g\n", ["m.f", "m.f.g"],
     "def f():\n    def g():\n        pass\n    return g\n", None),
    ("CRLF", "a = 1\r\n# b\r\nb = 2\r\nc = 3\r\n", ["m.a", "m.c"], "a = 1\r\nc = 3\r\n", "a = 1\r\n\r\n\r\nc = 3\r\n"),
    ("CR", "a = 1\rb = 2\rc = 3\r", ["m.c"], "c = 3\r", "\r\rc = 3\r"),
    ("tabs", "class C:\n\tx = 1\n\ty = 2\n", ["m.C"], "class C:\n\tpass\n", "class C:\n\tpass\n\n"),
    ("form feeds", "\x0cx = 1\n\x0cy = 2\n", ["m.y"], "\x0cy = 2\n", "\n\x0cy = 2\n"),
    ("byte order mark", "\ufeffimport os\nx = 1\n", ["m.x"], "\ufeffx = 1\n", "\ufeff\nx = 1\n"),
    ("the encoding and #! lines stay",
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\nimport os\nx = 1\n", ["m.x"],
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\nx = 1\n",
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\n\nx = 1\n"),
    ("import names: one of several", "import os, sys as system, re\n", ["os", "re"], "import os, re\n", None),
    ("import names: the last", "from x import a, b as bb\n", ["x.a"], "from x import a\n", None),
    ("import names: the first", "from x import a, b\n", ["x.b"], "from x import b\n", None),
    ("import names: after a backslash", "from x import a, \\\n    b\n", ["x.b"], "from x import b\n",
     "from x import  \\\nb\n"),
    ("import names: each on its line in parentheses",
     "from x import (\n    a,  # about a\n    b,\n    c,\n)\n", ["x.b"],
     "from x import (\n    b,\n)\n",
     "from x import (\n\n    b,\n\n)\n"),
    ("import names: the last in parentheses", "from x import (a, b,\n    c)\n", ["x.a", "x.b"],
     "from x import (a, b)\n", "from x import (a, b\n)\n"),
    ("import names: trailing comma in parentheses", "from x import (a, b,)\n", ["x.a"], "from x import (a,)\n", None),
    ("an import losing every name goes", "from x import a, b\ny = 1\n", ["m.y"], "y = 1\n", "\ny = 1\n"),
    # Kept for the effects of importing x alone, the import binds none of its names.
    ("import for effects: names", "from x import a, b as c  # c\ny = 1\n", ["m>x", "m.y"],
     "from x import __class__ as _vorn_effects  # c\ny = 1\n", None),
    ("import for effects: one name used stays alone", "from x import a, b\n", ["m>x", "x.b"],
     "from x import b\n", None),
    ("import for effects: parentheses over lines", "from x import (\n    a,\n    b,\n)\ny = 1\n", ["m>x", "m.y"],
     "from x import (\n    __class__ as _vorn_effects,\n)\ny = 1\n",
     "from x import (\n    __class__ as _vorn_effects\n,\n)\ny = 1\n"),
    ("import for effects: continued lines", "from x import a, \\\n    b\ny = 1\n", ["m>x", "m.y"],
     "from x import __class__ as _vorn_effects\ny = 1\n",
     "from x import __class__ as _vorn_effects \\\n\ny = 1\n"),
    ("import for effects: after a semicolon", "y = 1; from x import b; z = 2\n", ["m>x", "m.y", "m.z"],
     "y = 1; from x import __class__ as _vorn_effects; z = 2\n", None),
    ("import for effects: a fresh name", "_vorn_effects = 1\nfrom x import a\n", ["m>x", "m._vorn_effects"],
     "_vorn_effects = 1\nfrom x import __class__ as _vorn_effects_2\n", None),
    ("import for effects: not in a class body", "class C:\n    from x import a\n    y = 1\n", ["m>x", "m.C", "m.C.y"],
     "class C:\n    y = 1\n", "class C:\n\n    y = 1\n"),
]


def shake(tmp_path, source, names, **layout):
    path = tmp_path / "m.py"
    path.write_bytes(source.encode())
    remover = NodesRemover({SPEC: 1, **{name: 1 for name in names}}, set(), layout="preserve", **layout)
    remover.process_module(SPEC, path)
    assert remover.modules_regenerated == []
    return path.read_bytes().decode()


LINE_BREAK = re.compile(r"\r\n|\r|\n")


def statement_lines(tree):
    """(line, kind) of every statement but `pass`, which a body left empty may gain."""
    return {(node.lineno, type(node).__name__) for node in ast.walk(tree)
            if isinstance(node, ast.stmt) and not isinstance(node, ast.Pass)}


@pytest.mark.parametrize("name, source, names, expected, expected_with_lines", CASES, ids=[case[0] for case in CASES])
def test_cut(name, source, names, expected, expected_with_lines, tmp_path):
    assert shake(tmp_path, source, names) == expected
    with_lines = shake(tmp_path, source, names, keep_line_numbers=True)
    assert with_lines == (expected if expected_with_lines is None else expected_with_lines)
    # As bytes, as Python reads a file (a byte order mark included).
    tree, tree_with_lines = ast.parse(expected.encode()), ast.parse(with_lines.encode())
    assert ast.dump(tree_with_lines) == ast.dump(tree)
    assert len(LINE_BREAK.findall(with_lines)) == len(LINE_BREAK.findall(source))
    assert statement_lines(tree_with_lines) <= statement_lines(ast.parse(source.encode()))


@pytest.mark.parametrize("source, names, expected", [
    ("a = 1; b = (\n2)", ["m.a"], "a = 1"),
    ("from x import a, \\\n    b", ["x.a"], "from x import a"),
])
def test_a_cut_that_ends_the_text_leaves_no_continuation(source, names, expected, tmp_path):
    # A backslash may not end the text; no kept line follows whose number could change.
    assert shake(tmp_path, source, names, keep_line_numbers=True) == expected


@pytest.mark.parametrize("source, keep_line_numbers, expected, regenerated", [
    # A statement after a line that is a lone backslash.
    ("x = 1  # kept\n\\\ny = 2\n", False, "x = 1\n", True),
    ("x = 1  # kept\n\\\ny = 2\n", True, "x = 1\n", True),
    # An encoding declaration on the third line, which does not count, would come up to
    # the first two lines; an empty first line lets one on the second count too.
    ("import os\nimport sys\n# coding: latin-1\nx = 'é'\n", False, "x = 'é'\n", True),
    ("import os\nimport sys\n# coding: latin-1\nx = 'é'\n", True, "\n\n# coding: latin-1\nx = 'é'\n", False),
    ("import os\n# coding: latin-1\nx = 'é'\n", True, "x = 'é'\n", True),
])
def test_a_shape_that_cannot_be_cut_is_regenerated_and_said_so(source, keep_line_numbers, expected, regenerated,
                                                               tmp_path):
    path = tmp_path / "m.py"
    path.write_bytes(source.encode())
    remover = NodesRemover({SPEC: 1, "m.x": 1}, set(), layout="preserve", keep_line_numbers=keep_line_numbers)
    remover.process_module(SPEC, path)
    assert path.read_bytes() == expected.encode()
    assert remover.modules_regenerated == ([SPEC] if regenerated else [])


def test_a_module_nothing_is_cut_from_is_left_as_it_is(tmp_path):
    path = tmp_path / "m.py"
    path.write_bytes(b"import os  # kept\r\n\r\n\r\ndef f( ):\r\n    return os\r\n")
    before = path.stat()
    remover = NodesRemover({SPEC: 1, "m.f": 1, "os": 1}, set(), layout="preserve")
    remover.process_module(SPEC, path)
    assert remover.statements_removed == 0
    assert path.read_bytes() == b"import os  # kept\r\n\r\n\r\ndef f( ):\r\n    return os\r\n"
    assert path.stat().st_mtime_ns == before.st_mtime_ns


def test_a_module_of_comments_only_is_left_as_it_is_where_it_stays(tmp_path):
    path = tmp_path / "m.py"
    path.write_bytes(b"# Copyright\n")
    NodesRemover({SPEC: 1}, set(), layout="preserve").process_module(SPEC, path)
    assert path.read_bytes() == b"# Copyright\n"


def test_another_encoding_is_written_in_it(tmp_path):
    path = tmp_path / "m.py"
    source = "# -*- coding: latin-1 -*-\nimport os\nx = 'é'  # é\n"
    path.write_bytes(source.encode("latin-1"))
    NodesRemover({SPEC: 1, "m.x": 1}, set(), layout="preserve").process_module(SPEC, path)
    assert path.read_bytes() == "# -*- coding: latin-1 -*-\nx = 'é'  # é\n".encode("latin-1")


def test_the_same_statements_go_in_either_layout(tmp_path):
    source = "import os, sys\n\nclass C:\n    x = 1; y = 2\n    def f(self):\n        return os\n"
    texts = {}
    for layout in ("preserve", "regenerate"):
        path = tmp_path / f"{layout}.py"
        path.write_text(source)
        remover = NodesRemover({SPEC: 1, "os": 1, "m.C": 1, "m.C.f": 1}, set(), layout=layout)
        remover.process_module(SPEC, path)
        assert remover.statements_removed == 2
        texts[layout] = path.read_text()
    assert texts["preserve"] == "import os\n\nclass C:\n    def f(self):\n        return os\n"
    assert ast.dump(ast.parse(texts["preserve"])) == ast.dump(ast.parse(texts["regenerate"]))


def test_the_layout_is_a_keyword_that_defaults_to_regenerate(tmp_path):
    path = tmp_path / "m.py"
    path.write_text("import os  # c\nx = 1\n")
    NodesRemover({SPEC: 1, "m.x": 1}, set()).process_module(SPEC, path)
    assert path.read_text() == "x = 1\n"
    with pytest.raises(TypeError):
        NodesRemover({SPEC: 1}, set(), "preserve")
    with pytest.raises(ValueError, match="layout must be 'preserve' or 'regenerate'"):
        NodesRemover({SPEC: 1}, set(), layout="minify")


LAYOUT_TOKENS = {tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT, tokenize.ENCODING,
                 tokenize.ENDMARKER}


def code_bytes(source):
    """What Python's own tokenizer and tree count as code: the bytes of the tokens but
    comments, line breaks, indentation, `;` and docstrings."""
    source = LINE_BREAK.sub("\n", source)  # tokenize reads lines ended by "\n" only
    docstrings = []
    for node in ast.walk(ast.parse(source.encode())):
        if isinstance(node, (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)) and node.body:
            first = node.body[0]
            if isinstance(first, ast.Expr) and isinstance(first.value, ast.Constant) and isinstance(first.value.value, str):
                docstrings.append(((first.lineno, first.col_offset), (first.end_lineno, first.end_col_offset)))
    total = 0
    for token in tokenize.tokenize(io.BytesIO(source.encode()).readline):
        if token.type in LAYOUT_TOKENS or token.string == ";":
            continue
        if any(start <= token.start and token.end <= end for start, end in docstrings):
            continue
        total += len(token.string.encode())
    return total


@pytest.mark.parametrize("name, source, names", [case[:3] for case in CASES] + [
    ("docstrings", '"""Module."""\nclass C:\n    """C."""\n    x = 1\n    def f(self):\n        "f."\n        return 1\n',
     ["m.C", "m.C.f"]),
], ids=[case[0] for case in CASES] + ["docstrings"])
def test_code_bytes_are_those_of_the_tokens_before_and_after_in_either_layout(name, source, names, tmp_path):
    measured = {}
    for layout in ("preserve", "regenerate"):
        path = tmp_path / f"{layout}.py"
        path.write_bytes(source.encode())
        remover = NodesRemover({SPEC: 1, **{name: 1 for name in names}}, set(), layout=layout)
        remover.process_module(SPEC, path)
        measured[layout] = (remover.code_bytes_before, remover.code_bytes_after)
        if layout == "preserve":
            after = path.read_bytes().decode()
    assert measured["preserve"] == measured["regenerate"] == (code_bytes(source), code_bytes(after))
