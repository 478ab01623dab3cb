"""--strip: docstrings, comments, blank lines and annotations cut from the shaken modules.

The table gives the exact text expected of each shape in both layouts (preserved, with
line numbers kept, regenerated); every text must compile here and on each older Python.
Over real code (a sample of the standard library), CPython's trees are the oracle: the
stripped text's tree is the input's with the stripped parts taken out of both. The
programs show the reads that keep docstrings and annotations where the program uses them.
"""

import ast
import copy
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import warnings
from pathlib import Path

import pytest

import python_corpus
from _vorn_rs import NodesRemover
from test_regen_compat import INTERPRETERS, compile_with_each, version_text
from test_shaken_programs import assert_same_behaviour, run_program

# Deep enough for the relative imports of real code to resolve.
SPEC = "p.q.r.m"
ALL = frozenset({"docstrings", "comments", "blank-lines", "annotations"})
LAYOUTS = {
    "preserve": {"layout": "preserve"},
    "lines": {"layout": "preserve", "keep_line_numbers": True},
    "regenerate": {"layout": "regenerate"},
}


def every_judged_name(tree):
    """The full names the remover judges the statements of `tree` by (in SPEC), each
    target of an assignment included: counted, nothing is removed."""
    package = SPEC.rpartition(".")[0]
    names = []

    def visit(body, scope):
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                names.append(f"{scope}.{node.name}")
                visit(node.body, f"{scope}.{node.name}")
            elif isinstance(node, (ast.Assign, ast.AnnAssign, ast.AugAssign)):
                targets = node.targets if isinstance(node, ast.Assign) else [node.target]
                for target in targets:
                    names.extend(f"{scope}.{name.id}" for name in ast.walk(target) if isinstance(name, ast.Name))
            elif isinstance(node, ast.Import):
                names.extend(alias.name for alias in node.names)
            elif isinstance(node, ast.ImportFrom):
                parent = package.split(".")[: len(package.split(".")) - node.level + 1] if node.level else []
                base = ".".join(part for part in [*parent, node.module] if part)
                names.extend(f"{base}.{alias.name}" for alias in node.names)

    visit(tree.body, SPEC)
    return names


def stripped(tmp_path, source, parts, layout, name="m.py"):
    """`source` as a remover that keeps every statement writes it, stripped of `parts`."""
    path = tmp_path / name
    path.write_bytes(source.encode() if isinstance(source, str) else source)
    tree = ast.parse(path.read_bytes())
    counts = {SPEC: 1, **{judged: 1 for judged in every_judged_name(tree)}}
    remover = NodesRemover(counts, {SPEC}, strip=frozenset(parts), **LAYOUTS[layout])
    remover.process_module(SPEC, path)
    return importlib.util.decode_source(path.read_bytes()) if path.exists() else None


# (name, source, parts, preserved, with line numbers kept (None: as preserved),
# regenerated).
CASES = [
    ("docstrings of a module, a class and functions; an emptied body gets pass",
     '"""Module."""\nimport os\n\n\nclass C:\n    """C."""\n\n    def m(self):\n        """Only this."""\n\n\ndef f():\n    \'\'\'f\'\'\' ; return os\n',
     {"docstrings"},
     "import os\n\n\nclass C:\n\n    def m(self):\n        pass\n\n\ndef f():\n    return os\n",
     "\nimport os\n\n\nclass C:\n\n\n    def m(self):\n        pass\n\n\ndef f():\n    return os\n",
     # Regenerated, a top-level definition ends with its two blank lines.
     "import os\n\n\nclass C:\n\n    def m(self):\n        pass\n\n\ndef f():\n    return os\n\n\n"),
    ("a string that is not the first statement is no docstring; an f-string is none",
     'import os\n"""Not a docstring."""\ndef f():\n    f"{os}"\n',
     {"docstrings"},
     'import os\n"""Not a docstring."""\ndef f():\n    f"{os}"\n', None,
     'import os\n"""Not a docstring."""\n\n\ndef f():\n    f"{os}"\n\n\n'),
    ("a docstring on the header line; the comment above a docstring stays",
     'class C: "doc"\ndef f():\n    # about f\n    "doc"  # trailing\n    return 1\n',
     {"docstrings"},
     "class C: pass\ndef f():\n    # about f\n    return 1\n",
     "class C: pass\ndef f():\n    # about f\n\n    return 1\n",
     "class C:\n    pass\n\n\ndef f():\n    return 1\n\n\n"),
    ("comments: alone, trailing, in brackets, after a backslash; the header lines stay",
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\n# about x\nx = [1,  # one\n     # two\n     2]\ny = 1 + \\\n    2  # end\n",
     {"comments"},
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\nx = [1,\n     2]\ny = 1 + \\\n    2\n",
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\n\nx = [1,\n\n     2]\ny = 1 + \\\n    2\n",
     "#!/usr/bin/env python\n# -*- coding: utf-8 -*-\nx = [1, 2]\ny = 1 + 2\n"),
    ("a hash in a string is no comment",
     "s = '# no'  # yes\nt = '''\n# no\n'''\n",
     {"comments"},
     "s = '# no'\nt = '''\n# no\n'''\n", None,
     "s = '# no'\nt = '''\n# no\n'''\n"),
    ("a comment in an f-string's field stays: with `=`, the field's text is the value's",
     'x = f"""{1 = # c\n}"""  # go\n',
     {"comments", "blank-lines"},
     'x = f"""{1 = # c\n}"""\n', None,
     # Printed from its tree: the comment is no part of the value.
     'x = f"""{1 = \n}"""\n'),
    ("blank lines go, but those in strings; with line numbers kept, none",
     "x = 1\n\n  \n\ndef f():\n\n    return '''a\n\nb'''\n",
     {"blank-lines"},
     "x = 1\ndef f():\n    return '''a\n\nb'''\n",
     "x = 1\n\n  \n\ndef f():\n\n    return '''a\n\nb'''\n",
     'x = 1\ndef f():\n    return """a\n\nb"""\n'),
    ("annotations of parameters, returns and assignments",
     "import typing\ndef f(a: int, /, b: (str) = 'b', *args: int, c: typing.List[int], **kw: 'K') -> (\n        int):\n    y: int = 2\n    return a\nx: int | None = 1\n(z): int = 3\n",
     {"annotations"},
     "import typing\ndef f(a, /, b = 'b', *args, c, **kw):\n    y = 2\n    return a\nx = 1\n(z) = 3\n",
     # The return annotation's line break stays, as a continuation.
     "import typing\ndef f(a, /, b = 'b', *args, c, **kw) \\\n:\n    y = 2\n    return a\nx = 1\n(z) = 3\n",
     "import typing\n\n\ndef f(a, /, b = 'b', *args, c, **kw):\n    y = 2\n    return a\n\n\nx = 1\n(z) = 3\n"),
    ("bare annotations: at module level and in a plain class they go, in a function they stay",
     "x: int\nclass C:\n    y: int\ndef f():\n    z: int\n    z = 1\n    return z\n",
     {"annotations"},
     "class C:\n    pass\ndef f():\n    z: int\n    z = 1\n    return z\n",
     "\nclass C:\n    pass\ndef f():\n    z: int\n    z = 1\n    return z\n",
     "\n\nclass C:\n    pass\n\n\ndef f():\n    z: int\n    z = 1\n    return z\n\n\n"),
    ("annotations a library may read stay: decorated classes and functions, classes with bases, calls",
     "import dataclasses, typing\n@dataclasses.dataclass\nclass P:\n    x: int = 0\nclass T(typing.NamedTuple):\n    y: int\n@staticmethod\ndef s(a: int) -> int: ...\n@typing.no_type_check\ndef g(a: int) -> int: ...\ndef h(a: make()) -> int: ...\nw: make() = 1\n",
     {"annotations"},
     "import dataclasses, typing\n@dataclasses.dataclass\nclass P:\n    x: int = 0\nclass T(typing.NamedTuple):\n    y: int\n@staticmethod\ndef s(a): ...\n@typing.no_type_check\ndef g(a: int) -> int: ...\ndef h(a: make()): ...\nw: make() = 1\n",
     None,
     "import dataclasses, typing\n\n\n@dataclasses.dataclass\nclass P:\n    x: int = 0\n\n\nclass T(typing.NamedTuple):\n    y: int\n\n\n@staticmethod\ndef s(a):\n    ...\n\n\n@typing.no_type_check\ndef g(a: int) -> int:\n    ...\n\n\ndef h(a: make()):\n    ...\n\n\nw: make() = 1\n"),
    ("all of them at once",
     '#!/usr/bin/env python\n"""Tool."""\n\n# the answer\ndef answer(x: int) -> int:  # returns 42\n    """The answer."""\n\n    return 42\n',
     ALL,
     "#!/usr/bin/env python\ndef answer(x):\n    return 42\n",
     "#!/usr/bin/env python\n\n\n\ndef answer(x):\n\n\n    return 42\n",
     # Regenerated, a module loses its comments, a `#!` line too, stripped or not.
     "def answer(x):\n    return 42\n"),
]


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("case", CASES, ids=[case[0] for case in CASES])
def test_strip_cuts_the_parts_asked_for_and_keeps_every_other_byte(tmp_path, case, layout):
    _, source, parts, preserved, with_lines, regenerated = case
    expected = {"preserve": preserved, "lines": with_lines or preserved, "regenerate": regenerated}[layout]
    text = stripped(tmp_path, source, parts, layout)
    assert text == expected
    compile(text, "m.py", "exec", dont_inherit=True)
    if layout == "lines":
        assert text.count("\n") == source.count("\n")


def test_every_text_of_the_table_compiles_on_each_older_python(tmp_path):
    if not INTERPRETERS:
        pytest.skip("no Python 3.8 to 3.12 under ~/.pyenv/versions")
    pairs = []
    for index, (_, source, parts, *_) in enumerate(CASES):
        # The table's sources are read as 3.8 reads them, but for the positional-only
        # marker, which 3.8 reads too.
        original = tmp_path / f"original{index}.py"
        original.write_text(source)
        for layout in LAYOUTS:
            folder = tmp_path / f"{layout}{index}"
            folder.mkdir()
            stripped(folder, source, parts, layout)
            pairs.append((original, folder / "m.py"))
    for version, verdict in compile_with_each(pairs).items():
        assert not verdict["failures"], f"Python {version_text(version)}: {verdict['failures']}"


def test_an_unknown_part_is_refused(tmp_path):
    path = tmp_path / "m.py"
    path.write_text("x = 1\n")
    with pytest.raises(ValueError, match="strip takes"):
        NodesRemover({SPEC: 1}, {SPEC}, strip=frozenset({"docs"}))


# ----- Real code: CPython's trees -----


class TakeOut(ast.NodeTransformer):
    """A tree without its docstrings or without its annotations (all of them: what vorn
    keeps of them is taken out of its output too), blocks left empty given `pass`."""

    def __init__(self, docstrings, annotations):
        self.docstrings, self.annotations = docstrings, annotations

    def generic_visit(self, node):
        super().generic_visit(node)
        for field in ("body", "orelse", "finalbody"):
            body = getattr(node, field, None)
            if not isinstance(body, list) or (body and not isinstance(body[0], ast.stmt)):
                continue
            if (self.docstrings and field == "body" and body
                    and isinstance(node, (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef))
                    and isinstance(body[0], ast.Expr) and isinstance(body[0].value, ast.Constant)
                    and isinstance(body[0].value.value, str)):
                body = body[1:]
            if self.annotations:
                body = [self.without_annotation(stmt) for stmt in body]
                body = [stmt for stmt in body if stmt is not None]
            if not body and not isinstance(node, ast.Module) and getattr(node, field) != []:
                body = [ast.Pass()]
            setattr(node, field, body)
        if self.annotations and isinstance(node, ast.arg):
            node.annotation = None
        if self.annotations and isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            node.returns = None
        return node

    @staticmethod
    def without_annotation(stmt):
        if not isinstance(stmt, ast.AnnAssign):
            return stmt
        return None if stmt.value is None else ast.Assign(targets=[stmt.target], value=stmt.value)


def comparable(tree, docstrings=False, annotations=False):
    tree = TakeOut(docstrings, annotations).visit(copy.deepcopy(tree))
    return ast.dump(tree, include_attributes=False)


def corpus_sample():
    """Every fifteenth module of the standard library that CPython parses, with its tree."""
    files = python_corpus.corpus_files_by_root([])[0][1][::15]
    sample = []
    for path in files:
        data = path.read_bytes()
        tree = python_corpus.cpython_tree(data)
        if tree is not None:
            sample.append((path, data, tree))
    return sample


@pytest.fixture(scope="module")
def corpus():
    return corpus_sample()


# Each set of parts with what of the trees it takes out.
STRIPPED_TREES = {
    "comments,blank-lines": ({"comments", "blank-lines"}, False, False),
    "docstrings": ({"docstrings"}, True, False),
    "annotations": ({"annotations"}, False, True),
    "all": (ALL, True, True),
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("strip", STRIPPED_TREES)
def test_stripped_real_code_has_the_tree_of_its_input_without_the_parts(tmp_path, corpus, strip, layout):
    parts, docstrings, annotations = STRIPPED_TREES[strip]
    failures, pairs = [], []
    for index, (path, data, tree) in enumerate(corpus):
        folder = tmp_path / str(index)
        folder.mkdir()
        text = stripped(folder, data, parts, layout, name=path.name)
        written = folder / path.name
        pairs.append((path, written))
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                after = ast.parse(written.read_bytes())
            except SyntaxError as error:
                failures.append(f"{path}: {error}")
                continue
        if comparable(after, docstrings, annotations) != comparable(tree, docstrings, annotations):
            failures.append(f"{path}: the tree differs")
        if layout == "lines" and text.count("\n") != importlib.util.decode_source(data).count("\n"):
            failures.append(f"{path}: the line count differs")
    assert not failures, "\n".join(failures[:20])
    if layout == "preserve" and strip == "all" and INTERPRETERS:
        for version, verdict in compile_with_each(pairs).items():
            assert not verdict["failures"], f"Python {version_text(version)}: {verdict['failures'][:10]}"


def test_with_line_numbers_kept_every_statement_keeps_its_line(tmp_path, corpus):
    failures = []
    for index, (path, data, tree) in enumerate(corpus):
        folder = tmp_path / str(index)
        folder.mkdir()
        stripped(folder, data, {"comments", "blank-lines"}, "lines", name=path.name)
        after = ast.parse((folder / path.name).read_bytes())
        lines = lambda t: [node.lineno for node in ast.walk(t) if isinstance(node, ast.stmt)]
        if lines(after) != lines(tree):
            failures.append(str(path))
    assert not failures, failures[:20]


# ----- Programs: reads keep what they read -----

PROGRAMS = Path(__file__).resolve().parent / "programs"

# Each program with what must stay in its shaken package under --strip all, and what must
# go (texts the file no longer holds).
STRIP_PROGRAMS = {
    # help() and f.__doc__ in code in use keep every docstring.
    "strip_docstrings_read_through_doc": {"kept": {"pkg/cli.py": '"""Greet someone."""'}, "gone": {}},
    # A read in a function nothing uses keeps nothing, nor does an assignment.
    "strip_docstring_read_in_unused_code": {"kept": {}, "gone": {"pkg/tool.py": '"""Run the tool."""'}},
    # A parameter named help and a method named signature read nothing.
    "strip_names_that_read_nothing": {
        "kept": {}, "gone": {"pkg/cli.py": ('"""Describe the command."""', "-> str")},
    },
    # `f.__doc__ += text` reads the docstring it extends.
    "strip_docstring_extended_in_place": {"kept": {"pkg/doc.py": '"""Base."""'}, "gone": {}},
    # Code that computes with its line numbers keeps every line where it was (printed
    # from its tree, a module has new line numbers whatever is stripped).
    "strip_line_numbers_read": {"kept": {}, "gone": {"pkg/lines.py": "# Two lines"}, "layouts": ("preserve",)},
    # get_type_hints imported under another name.
    "strip_annotations_read_under_another_name": {"kept": {"pkg/types.py": "def scale(value: float"}, "gone": {}},
    # singledispatch's register reads the first parameter's annotation.
    "strip_singledispatch_register": {"kept": {"pkg/show.py": "def show_int(x: int)"}, "gone": {}},
    # A dataclass's fields are its annotations; dataclass(cls) reads them too.
    "strip_dataclass_fields": {
        "kept": {"pkg/shapes.py": "    x: int", "pkg/called.py": "    name: str"},
        "gone": {"pkg/shapes.py": "# the origin"},
    },
    # An entry module and a module loaded by a computed name are stripped too, every
    # statement kept.
    "strip_modules_left_whole": {
        "kept": {"pkg/main.py": "def unused(value", "pkg/plugins/alpha.py": "def farewell(name"},
        "gone": {
            "pkg/main.py": ('"""Run the plugin named."""', "# Plugins", "-> None", "\n\n"),
            "pkg/plugins/alpha.py": ('"""A plugin', "# Read through", "name: str"),
        },
        "entries": ("pkg.main",),
    },
}


def copy_program(tmp_path, name):
    input_root = tmp_path / "input"
    shutil.copytree(PROGRAMS / name, input_root, ignore=shutil.ignore_patterns("__pycache__"))
    return input_root


@pytest.mark.parametrize("layout", ["preserve", "regenerate"])
@pytest.mark.parametrize("name", STRIP_PROGRAMS)
def test_stripped_program_behaves_the_same_and_keeps_what_it_reads(tmp_path, name, layout):
    if layout not in STRIP_PROGRAMS[name].get("layouts", (layout,)):
        pytest.skip(f"not in the {layout} layout")
    input_root = copy_program(tmp_path, name)
    output_root = assert_same_behaviour(
        tmp_path, input_root, "pkg", STRIP_PROGRAMS[name].get("entries", ()), options=["--strip", "all", "--layout", layout]
    )
    for file, text in STRIP_PROGRAMS[name]["kept"].items():
        shaken = (output_root / file).read_text()
        # Regenerated, a docstring comes out in the layout's quotes.
        assert text in shaken or text.replace('"""', '"') in shaken, f"{file} lost {text!r}:\n{shaken}"
    for file, texts in STRIP_PROGRAMS[name]["gone"].items():
        for text in (texts,) if isinstance(texts, str) else texts:
            assert text not in (output_root / file).read_text()


def test_the_report_names_the_read_that_kept_a_part(tmp_path):
    input_root = copy_program(tmp_path, "strip_docstrings_read_through_doc")
    report = tmp_path / "report.json"
    environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONPATH", None)
    result = subprocess.run(
        [sys.executable, "-m", "vorn", "shake", str(input_root), "app", "--package", "pkg", "--strip", "all",
         "--output", str(tmp_path / "output"), "--report", str(report)],
        capture_output=True, text=True, env=environment,
    )
    assert result.returncode == 0, result.stderr
    strip = json.loads(report.read_text())["strip"]
    assert strip["requested"] == ["docstrings", "comments", "blank-lines", "annotations"]
    assert strip["stripped"] == ["comments", "blank-lines", "annotations"]
    [kept] = strip["kept"]
    line = kept["line"]
    assert kept["part"] == "docstrings" and kept["path"] == "pkg/cli.py"
    assert kept["name"] in (input_root / "pkg/cli.py").read_text().splitlines()[line - 1]
    assert f"docstrings kept: {kept['name']} read in pkg/cli.py:{line}" in result.stdout


def test_an_unknown_part_on_the_command_line_is_a_usage_error(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "vorn", "shake", str(tmp_path), "app", "--strip", "docstrings,typos"],
        capture_output=True, text=True,
    )
    assert result.returncode != 0
    assert "--strip takes docstrings, comments, blank-lines, annotations" in result.stderr
