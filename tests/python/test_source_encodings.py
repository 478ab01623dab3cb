"""Source files in every encoding CPython reads: a UTF-8 byte order mark and PEP 263
declarations. The oracle is CPython's compile() on the same bytes, which is how the
import system compiles a module: the core must accept what it accepts and stop with its
message where it stops, and a shaken file goes back in its own encoding."""

import ast
import random
import re
import subprocess
import sys

import pytest

import _vorn_rs
from test_driver import needs_core
from vorn.common import module_spec

VORN = [sys.executable, "-m", "vorn"]

LATIN_1 = "# -*- coding: latin-1 -*-\n# café, naïve\nx = 'café'\n".encode("latin-1")

# name: the file's bytes
FIXTURES = {
    "latin-1, non-ASCII in a string and a comment": LATIN_1,
    "cp1252": "# coding: cp1252\n# “quoted”\nx = '€ “quoted”'\n".encode("cp1252"),
    "shift_jis": "# coding: shift_jis\n# 日本語\nx = '日本語'\n".encode("shift_jis"),
    "euc-jp": "# -*- coding: euc-jp -*-\nx = '日本語'  # 注\n".encode("euc-jp"),
    "utf-8 with a byte order mark": "\ufeffx = 'café'\n".encode("utf-8"),
    "byte order mark and utf-8-sig": "\ufeff# coding: utf-8-sig\nx = 'café'\n".encode("utf-8"),
    "declared on line 2, after a shebang": b"#!/usr/bin/env python\n# vim: set fileencoding=latin1 :\nx = '\xe9'\n",
    "declared on line 2, crlf": b"\r\n# coding=iso-8859-15\r\nx = '\xa4'\r\n",
    "declared on line 3: ignored": b"#!/usr/bin/env python\n#\n# coding: no-such-codec\nx = 1\n",
    "declared after code: ignored": b"x = 1  # coding: no-such-codec\n",
    "byte order mark and latin-1": b"\xef\xbb\xbf# coding: latin-1\nx = 1\n",
    "byte order mark and utf8": b"\xef\xbb\xbf# coding: utf8\nx = 1\n",
    "unknown encoding": b"# coding: no-such-codec\nx = 1\n",
    "unknown encoding on line 2": b"#!/usr/bin/env python\n# coding: no-such-codec\nx = 1\n",
    "a codec that is not for text": b"# coding: rot13\nx = 1\n",
    "undecodable bytes, shift_jis": b"# coding: shift_jis\nx = '\x81'\n",
    "undecodable bytes after multi-byte characters": "# coding: euc-jp\nx = '日本'\n".encode("euc-jp") + b"y = '\xff'\n",
    "undecodable bytes, ascii": b"# coding: ascii\nx = '\xe9'\n",
    "undefined in cp1252": b"# coding: cp1252\nx = '\x81'\n",
    "utf-16 declared": b"# coding: utf-16\nx = 1\n",
    # No declaration, and bytes that are not UTF-8: CPython decodes names and the text of
    # strings, never comments.
    "not utf-8, in a comment on line 1": b"# caf\xe9\nx = 1\n",
    "not utf-8, in comments after code": b"x = 1  # caf\xe9\n\n# \xff\xfe\n",
    "not utf-8, in a comment, declared utf-8": b"# coding: utf-8\nx = 1  # caf\xe9\n",
    "not utf-8, in a comment, byte order mark": b"\xef\xbb\xbfx = 1  # caf\xe9\n",
    "not utf-8, at a string's end": b"x = 1\n# ok\nz = 'caf\xe9'\n",
    "not utf-8, inside a string": b"z = 'ab\xe9cd'\n",
    "not utf-8, a truncated sequence": b"z = '\xf0\x9f\x98'\n",
    "not utf-8, a surrogate": b"z = '\xed\xa0\x80'\n",
    "not utf-8, in a raw string": b"z = r'caf\xe9 \\d'\n",
    "not utf-8, in a string with escapes": b"z = 'ab\xe9cd\\n'\n",
    "not utf-8, in a docstring": b'"""doc\ncaf\xe9 ok\n"""\n',
    "not utf-8, in the second of two strings": b"z = 'ok' 'caf\xe9'\n",
    "not utf-8, in a name": b"caf\xe9x = 1\n",
    "not utf-8, a name's first byte": b"\x80abc = 1\n",
    "not utf-8, in a bytes literal": b"z = b'caf\xe9'\n",
    "not utf-8, declared utf-8": b"# coding: utf-8\nx = 'caf\xe9'\n",
}


DECLARATION = re.compile(rb"^[ \t\f]*#.*?coding[:=][ \t]*([-\w.]+)")


def cpython_verdict(source):
    """None when compile() accepts the bytes, else its message."""
    try:
        compile(source, "mod.py", "exec", dont_inherit=True)
    except SyntaxError as error:
        return error.msg
    return None


def core_verdict(path, read):
    """None when the core reads and parses the file, else its parse error's message."""
    try:
        read(path)
    except BaseException as error:
        if type(error).__name__ != "FatalError":
            raise
        assert error.kind in ("SyntaxError", "IndentationError", "TabError"), str(error)
        return error.message
    return None


def count(path):
    _vorn_rs.ReferencesCounter({}, {}, set()).visit_module("mod", path)


def remove(path):
    _vorn_rs.NodesRemover({}, set()).process_module("mod", path)


def collector_of(root, package, entry):
    """A collector that collected from `entry` with `root` as the place of modules."""
    collector = _vorn_rs.FileCollector(package, {})
    module_spec.configure_roots([root])
    try:
        collector._process_module(entry)
    finally:
        module_spec.configure_roots(None)
    return collector


def collect(path):
    collector = collector_of(path.parent, "mod", "mod")
    assert [name for name, _ in collector.collected_files] == ["mod"]


@needs_core
@pytest.mark.parametrize("read", [count, remove, collect])
@pytest.mark.parametrize("source", FIXTURES.values(), ids=FIXTURES.keys())
def test_files_are_read_as_compile_reads_them(tmp_path, source, read):
    path = tmp_path / "mod.py"
    path.write_bytes(source)
    assert core_verdict(path, read) == cpython_verdict(source)


@needs_core
def test_bytes_that_are_not_utf_8_stop_the_core_where_they_stop_compile(tmp_path):
    """Random bytes in comments, names and strings of every kind, against compile()."""
    rng = random.Random(18)
    bytes_drawn = [0x80, 0xBF, 0xC0, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x90]
    bytes_drawn += [0x41, 0x20, 0x82, 0xA9]
    shapes = [b"# {}\nx = 1\n", b"x = '{}'\n", b"x = r'{}'\n", b"x = 'a\\t{}'\n", b'x = """{}"""\n', b"{} = 1\n",
              b"x{} = 1\n", b"x = b'{}'\n", b"x = 1  # {}\ny = '{}'\n"]
    path = tmp_path / "mod.py"
    for _ in range(300):
        parts = [bytes(rng.choice(bytes_drawn) for _ in range(rng.randint(1, 5))) for _ in range(2)]
        source = rng.choice(shapes).replace(b"{}", parts[0], 1).replace(b"{}", parts[1], 1)
        path.write_bytes(source)
        assert core_verdict(path, count) == cpython_verdict(source), source


@needs_core
@pytest.mark.parametrize("source", [s for s in FIXTURES.values() if cpython_verdict(s) is None])
def test_a_rewritten_file_keeps_its_encoding_and_its_values(tmp_path, source):
    """Nothing referenced: the remover keeps only what is not judged by names, here
    nothing but the module-level values, so x goes; an expression statement stays."""
    path = tmp_path / "mod.py"
    path.write_bytes(source + b"print(x)\n")
    _vorn_rs.NodesRemover({"mod.x": 1}, set()).process_module("mod", path)
    shaken = path.read_bytes()
    # The byte order mark and the declaration's lines come first, as they were.
    lines = source.splitlines(keepends=True)
    declared = [n for n, line in enumerate(lines[:2]) if DECLARATION.match(line.removeprefix(b"\xef\xbb\xbf"))]
    if declared:
        assert shaken.startswith(b"".join(lines[: declared[0] + 1]))
    assert shaken.startswith(b"\xef\xbb\xbf") == source.startswith(b"\xef\xbb\xbf")
    # The same program, as CPython reads each file.
    assert ast.dump(ast.parse(shaken)) == ast.dump(ast.parse(source + b"print(x)\n"))


# Values holding characters the file's encoding lacks, written with escapes, as parts of
# literals of every kind; the generator prints such characters as they are, and the
# file's codec writes them back as escapes.
ESCAPED_VALUES = [
    'x = "\\u20ac \\U0001f600 \\N{EURO SIGN}"\n',
    'x = r"\\d" "\\u20ac"\n',
    'x = "\\\\\\u20ac"\n',
    'x = f"{1:\\u20ac>5}" rf"\\d{2}" f"\\u20ac"\n',
    'x = """\\u20ac\n\\x80"""\n',
    "x = '\\u20ac\\'\"'\n",
]


@needs_core
@pytest.mark.parametrize("encoding", ["latin-1", "ascii"])
@pytest.mark.parametrize("body", ESCAPED_VALUES)
def test_characters_the_encoding_lacks_are_written_as_escapes(tmp_path, encoding, body):
    source = f"# coding: {encoding}\n{body}".encode(encoding)
    path = tmp_path / "mod.py"
    path.write_bytes(source)
    _vorn_rs.NodesRemover({"mod.x": 1}, set()).process_module("mod", path)
    shaken = path.read_bytes()
    assert shaken.startswith(f"# coding: {encoding}\n".encode())
    shaken.decode(encoding)
    assert ast.dump(ast.parse(shaken)) == ast.dump(ast.parse(source))


# ----- End to end -----

HELPERS = "VERSION = 1\n\n\ndef greet():\n    return 'hello'\n\n\ndef unused_helper():\n    return 'gone'\n"
LATIN_MODULE = (
    "#!/usr/bin/env python\n"
    "# -*- coding: latin-1 -*-\n"
    "# Messages, accentués.\n"
    "from pkg.helpers import greet\n\n\n"
    "def message():\n"
    "    return greet() + ', café \\u20ac'\n\n\n"
    "def unused_message():\n"
    "    return 'déjà vu'\n"
).encode("latin-1")
# The program reaches pkg.helpers by itself too: a latin-1 module left unread would
# leave greet unreferenced there, and removed.
MAIN = "from pkg.helpers import VERSION\nfrom pkg.latin import message\n\nprint(VERSION, message())\n"


def make_package(root, latin_module=LATIN_MODULE):
    (root / "pkg").mkdir(parents=True)
    (root / "pkg" / "__init__.py").write_text("")
    (root / "pkg" / "helpers.py").write_text(HELPERS)
    (root / "pkg" / "latin.py").write_bytes(latin_module)
    (root / "pkg" / "main.py").write_text(MAIN)
    return root


def run_main(root):
    return subprocess.run(
        [sys.executable, "-S", "-m", "pkg.main"],
        capture_output=True,
        cwd=root,
        env={"PYTHONPATH": str(root), "PYTHONIOENCODING": "utf-8"},
    )


@needs_core
def test_a_latin_1_module_is_shaken_and_keeps_what_it_uses(tmp_path):
    make_package(tmp_path / "input")
    result = subprocess.run(
        [*VORN, "shake", "input", "pkg.main", "-o", "out", "--diff"], capture_output=True, cwd=tmp_path
    )
    assert result.returncode == 0, result.stderr
    out = tmp_path / "out"
    before, after = run_main(tmp_path / "input"), run_main(out)
    assert after.returncode == 0, after.stderr
    assert after.stdout == before.stdout == "1 hello, café €\n".encode()
    # What the latin-1 module uses stays; what nothing uses goes.
    helpers = (out / "pkg" / "helpers.py").read_text()
    assert "def greet" in helpers and "unused_helper" not in helpers
    shaken = (out / "pkg" / "latin.py").read_bytes()
    assert shaken.startswith(b"#!/usr/bin/env python\n# -*- coding: latin-1 -*-\n")
    assert b"def message" in shaken and b"unused_message" not in shaken
    # Still latin-1, byte for byte: not a UTF-8 file.
    assert b"caf\xe9" in shaken and b"caf\xc3\xa9" not in shaken
    # The diff shows the file's own bytes.
    assert b"-    return 'd\xe9j\xe0 vu'\n" in result.stdout


@needs_core
def test_the_imports_of_a_latin_1_module_are_followed(tmp_path):
    make_package(tmp_path)
    collector = collector_of(tmp_path, "pkg", "pkg.latin")
    assert sorted(name for name, _ in collector.collected_files) == ["pkg.helpers", "pkg.latin"]


CLI_ERRORS = {
    "byte order mark and latin-1": (b"\xef\xbb\xbf# coding: latin-1\nx = 1\n", 1, 11),
    "unknown encoding": (b"#!/usr/bin/env python\n# coding: no-such-codec\nx = 1\n", 2, 11),
    "undecodable bytes": ("# coding: euc-jp\nx = '日本'\n".encode("euc-jp") + b"y = '\xff'\n", 3, 6),
    "not utf-8 in a string, undeclared": (b"# caf\xe9\nx = 'd\xe9j\xe0'\n", 2, 5),
}


@needs_core
@pytest.mark.parametrize("source, line, column", CLI_ERRORS.values(), ids=CLI_ERRORS.keys())
def test_a_file_that_cannot_be_decoded_stops_the_run_naming_it(tmp_path, source, line, column):
    make_package(tmp_path / "input", latin_module=source + b"def message():\n    return ''\n")
    result = subprocess.run([*VORN, "shake", "input", "pkg.main", "-o", "out"], capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 1
    header = result.stderr.splitlines()[0]
    assert header == f"input/pkg/latin.py:{line}:{column}: SyntaxError: {cpython_verdict(source)}"
    assert not (tmp_path / "out").exists()


@needs_core
def test_collected_text_keeps_bytes_that_are_not_utf_8(tmp_path):
    """Such bytes, allowed in comments, come out as lone surrogates and go back as they were."""
    source = b"# caf\xe9\nx = 1  # \xff\n"
    path = tmp_path / "mod.py"
    path.write_bytes(source)
    collector = collector_of(tmp_path, "mod", "mod")
    files = collector.collected_files
    [text] = files.values()
    assert text.encode("utf-8", "surrogateescape") == source
    collector.collected_files = files
    assert collector.collected_files == files


@needs_core
def test_bytes_that_are_not_utf_8_in_comments_do_not_stop_a_shake(tmp_path):
    module = (
        b"# Messages, accentu\xe9s, in latin-1 without a declaration.\n"
        b"from pkg.helpers import greet  # \xff\n\n\n"
        b"def message():\n    return greet() + ', caf\\u00e9 \\u20ac'\n"
    )
    make_package(tmp_path / "input", latin_module=module)
    result = subprocess.run([*VORN, "shake", "input", "pkg.main", "-o", "out"], capture_output=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    before, after = run_main(tmp_path / "input"), run_main(tmp_path / "out")
    assert after.stdout == before.stdout == "1 hello, café €\n".encode()
    assert "unused_helper" not in (tmp_path / "out" / "pkg" / "helpers.py").read_text()
