"""What a FatalError says about the failure, as attributes: one case per kind of stop,
each checked whole (every attribute, and the text, which stays the core's own)."""

import pytest

import _vorn_rs
from test_driver import needs_core
from vorn.common import module_spec

FACTS = ("kind", "path", "module", "line", "column", "end_line", "end_column", "size", "message")
UNEXPECTED = "unexpected error where success was required: "


def facts_of(call):
    with pytest.raises(BaseException) as raised:
        call()
    error = raised.value
    assert type(error).__module__ == "_vorn_rs" and type(error).__qualname__ == "FatalError"
    return {name: getattr(error, name) for name in FACTS}, str(error)


def collect(root, entry, **settings):
    collector = _vorn_rs.FileCollector(entry.split(".")[0], {})
    for name, value in settings.items():
        setattr(collector, name, value)
    module_spec.configure_roots([root])
    try:
        collector._process_module(entry)
    finally:
        module_spec.configure_roots(None)


def count(root, entry):
    _vorn_rs.ReferencesCounter({}, {}, set()).visit_module(entry, root / f"{entry}.py")


def remove(root, entry):
    _vorn_rs.NodesRemover({}, set()).process_module(entry, root / f"{entry}.py")


def no_facts(**given):
    return {name: None for name in FACTS} | given


# name: (files, the call, facts with {path} for the root, the text)
CASES = {
    "syntax error, counted": (
        {"mod.py": "x = 1\ny = (é\n"},
        count,
        no_facts(kind="SyntaxError", path="mod.py", line=2, column=5, end_line=2, end_column=6,
                 message="'(' was never closed"),
        UNEXPECTED + "ParseError { kind: SyntaxError, message: \"'(' was never closed\", range: 10..11 }",
    ),
    "indentation error, removed": (
        {"mod.py": "if x:\npass\n"},
        remove,
        no_facts(kind="IndentationError", path="mod.py", line=2, column=1, end_line=2, end_column=5,
                 message="expected an indented block after 'if' statement on line 1"),
        UNEXPECTED + "ParseError { kind: IndentationError, message: \"expected an indented block after 'if' "
        "statement on line 1\", range: 6..10 }",
    ),
    "syntax error in a module reached, collected": (
        {"mod.py": "import other\n", "other.py": "\r\nx = = 1\r\n"},
        lambda root, entry: collect(root, entry),
        no_facts(kind="SyntaxError", path="other.py", line=2, column=5, end_line=2, end_column=6,
                 message="invalid syntax"),
        UNEXPECTED + 'ParseError { kind: SyntaxError, message: "invalid syntax", range: 6..7 }',
    ),
    "bytes that do not decode": (
        {"mod.py": b"# coding: ascii\nx = '\xe9'\n"},
        count,
        no_facts(kind="SyntaxError", path="mod.py", line=2, column=6, end_line=2, end_column=7,
                 message="'ascii' codec can't decode byte 0xe9 in position 21: ordinal not in range(128)"),
        UNEXPECTED + "ParseError { kind: SyntaxError, message: \"'ascii' codec can't decode byte 0xe9 in "
        'position 21: ordinal not in range(128)", range: 21..22 }',
    ),
    "bytes that do not decode, after characters of two bytes": (
        {"mod.py": b'# coding: cp1252\nx = "\x80\x80"\ny = "\x80\x81"\n'},
        remove,
        no_facts(kind="SyntaxError", path="mod.py", line=3, column=7, end_line=3, end_column=8,
                 message="'charmap' codec can't decode byte 0x81 in position 32: character maps to <undefined>"),
        UNEXPECTED + "ParseError { kind: SyntaxError, message: \"'charmap' codec can't decode byte 0x81 in "
        'position 32: character maps to <undefined>", range: 38..39 }',
    ),
    "module too large": (
        {"mod.py": "x = 1\ny = 2\n"},
        lambda root, entry: collect(root, entry, max_module_bytes=5),
        no_facts(kind="module_too_large", path="mod.py", size=12, message="module too large: 12 bytes, more than 5: {path}/mod.py"),
        "module too large: 12 bytes, more than 5: {path}/mod.py",
    ),
    "relative import above the top-level package": (
        {"mod/__init__.py": "", "mod/sub.py": "from ...up import x\n"},
        lambda root, entry: collect(root, "mod.sub"),
        no_facts(kind="import_error", message="ImportError: attempted relative import beyond top-level package mod 3"),
        UNEXPECTED + "PythonException { type: <class 'ImportError'>, value: ImportError('attempted relative "
        "import beyond top-level package mod 3'), traceback: None }",
    ),
}


def in_root(text, root):
    return text.replace("{path}", str(root))


@needs_core
@pytest.mark.parametrize("files, call, facts, text", CASES.values(), ids=CASES.keys())
def test_each_stop_carries_its_facts(tmp_path, capfd, files, call, facts, text):
    for name, content in files.items():
        (tmp_path / name).parent.mkdir(exist_ok=True)
        (tmp_path / name).write_bytes(content if isinstance(content, bytes) else content.encode())
    found, found_text = facts_of(lambda: call(tmp_path, "mod"))
    expected = {name: in_root(value, tmp_path) if isinstance(value, str) else value for name, value in facts.items()}
    if expected["path"] is not None:
        expected["path"] = tmp_path / expected["path"]
    assert found == expected
    assert found_text == in_root(text, tmp_path)
    # Standard error gets the core's one line for its developers, with the same text.
    assert capfd.readouterr().err.startswith("vorn: fatal error at ")


class Refused(LookupError):
    pass


@needs_core
@pytest.mark.parametrize(
    "exception, message",
    [
        (ImportError("no such thing"), "ImportError: no such thing"),
        (Refused("not here"), f"{__name__}.Refused: not here"),
        (ValueError(), ""),
        (ValueError("two", "arguments"), ""),
    ],
)
def test_a_failed_lookup_names_the_module_and_the_exception(tmp_path, monkeypatch, exception, message):
    def find(spec):
        raise exception

    monkeypatch.setattr(module_spec, "find_module_path", find)
    found, text = facts_of(lambda: collect(tmp_path, "pkg", stop_on_failed_lookup=True))
    assert found == no_facts(kind="lookup_failed", module="pkg", message=message)
    assert text.startswith(f"locating module 'pkg' failed: PythonException {{ type: {type(exception)!r}")


def test_a_stop_with_no_facts_of_its_own_is_internal():
    counts = {"a": 1}

    class Growing:
        def __index__(self):
            counts["b"] = 1
            return 1

    counts["a"] = Growing()
    found, text = facts_of(lambda: _vorn_rs.ReferencesCounter(counts, {}, set()))
    assert found == no_facts(kind="internal", message="dictionary changed size during iteration")
    assert text == "dictionary changed size during iteration"
