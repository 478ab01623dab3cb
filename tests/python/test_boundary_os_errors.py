"""Failed file access raised through the OSError family."""

import os

import pytest

from _vorn_rs import NodesRemover, ReferencesCounter


def visit(path):
    ReferencesCounter({}, {}, set()).visit_module("mod", path)


def process(path):
    NodesRemover({}, set()).process_module("mod", path)


@pytest.fixture
def files(tmp_path):
    (tmp_path / "plain.py").write_text("x = 1\n")
    (tmp_path / "package").mkdir()
    return tmp_path


CASES = [
    ("missing.py", FileNotFoundError, "No such file or directory (os error 2)"),
    ("package", IsADirectoryError, "Is a directory (os error 21)"),
    ("plain.py/inner.py", NotADirectoryError, "Not a directory (os error 20)"),
]


@pytest.mark.parametrize("operation", [visit, process])
@pytest.mark.parametrize("relative, exception, text", CASES, ids=[c[0] for c in CASES])
def test_read_failures(operation, relative, exception, text, files):
    with pytest.raises(OSError) as raised:
        operation(str(files / relative))
    error = raised.value
    assert type(error) is exception
    assert error.args == (text,)
    assert error.errno is None and error.strerror is None


@pytest.mark.parametrize("operation", [visit, process])
def test_bytes_that_do_not_decode_are_a_syntax_error_not_an_os_error(operation, tmp_path):
    # Not UTF-8, and no encoding declared: CPython's compile() stops with a SyntaxError.
    (tmp_path / "latin1.py").write_bytes(b"x = '\xe9'\n")
    with pytest.raises(BaseException) as raised:
        operation(str(tmp_path / "latin1.py"))
    assert type(raised.value).__name__ == "FatalError"
    assert "SyntaxError" in str(raised.value) and "can't decode byte 0xe9" in str(raised.value)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads any file")
def test_permission_denied(tmp_path):
    secret = tmp_path / "secret.py"
    secret.write_text("x = 1\n")
    secret.chmod(0)
    with pytest.raises(PermissionError) as raised:
        visit(str(secret))
    assert raised.value.args == ("Permission denied (os error 13)",)


def test_nul_in_path_names_no_other_file(tmp_path):
    (tmp_path / "a").write_text("x = 1\n")
    with pytest.raises(OSError) as raised:
        visit(str(tmp_path / "a") + "\0b")
    assert type(raised.value) is OSError
    assert raised.value.args == ("file name contained an unexpected NUL byte",)


def test_counter_stays_usable_after_a_read_failure(tmp_path):
    counter = ReferencesCounter({"a": 1}, {}, set())
    with pytest.raises(FileNotFoundError):
        counter.visit_module("mod", tmp_path / "missing.py")
    assert counter.references_counts == {"a": 1}
    counter.reset_counter()
    assert counter.new_references_count == 0
