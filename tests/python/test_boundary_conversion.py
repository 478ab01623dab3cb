"""Conversion of argument and attribute values, and how its failures are reported."""

import os
import pathlib

import pytest

import _vorn_rs
from _vorn_rs import FileCollector, NodesRemover, ReferencesCounter


class Outer:
    class Inner:
        pass


class Index:
    def __init__(self, value, effect=None):
        self.value = value
        self.effect = effect

    def __index__(self):
        if self.effect:
            self.effect()
        return self.value


class PathLike:
    def __init__(self, path, effect=None):
        self.path = path
        self.effect = effect

    def __fspath__(self):
        if self.effect:
            self.effect()
        return self.path


def assign(target, name, value):
    return lambda: setattr(target, name, value)


collector = FileCollector("pkg", {})
counter = ReferencesCounter({}, {}, set())
remover = NodesRemover({}, set())

# (call, parameter named in the message, message of the underlying TypeError)
WRAPPED_ERRORS = [
    (lambda: FileCollector(1, {}), "package", "'int' object cannot be cast as 'str'"),
    (lambda: FileCollector(Outer.Inner(), {}), "package", "'Outer.Inner' object cannot be cast as 'str'"),
    (lambda: FileCollector("pkg", []), "import_aliases", "'list' object cannot be cast as 'dict'"),
    (lambda: FileCollector("pkg", {"a": 1}), "import_aliases", "'int' object cannot be cast as 'str'"),
    (lambda: FileCollector("pkg", {2: "a"}), "import_aliases", "'int' object cannot be cast as 'str'"),
    (
        lambda: ReferencesCounter({"a": "1"}, {}, set()),
        "references_counts",
        "'str' object cannot be interpreted as an integer",
    ),
    (lambda: ReferencesCounter({}, {}, ["a"]), "safe_decorators", "'list' object cannot be cast as 'set'"),
    (lambda: ReferencesCounter({}, {}, {"a": 1}), "safe_decorators", "'dict' object cannot be cast as 'set'"),
    (lambda: ReferencesCounter({}, {}, {3}), "safe_decorators", "'int' object cannot be cast as 'str'"),
    (lambda: NodesRemover({}, ("a",)), "known_modules", "'tuple' object cannot be cast as 'set'"),
    (lambda: collector._process_module(b"mod"), "module_spec", "'bytes' object cannot be cast as 'str'"),
    (
        lambda: remover.process_module("m", 3),
        "source_path",
        "expected str, bytes or os.PathLike object, not int",
    ),
    (assign(collector, "package", None), "package", "'NoneType' object cannot be cast as 'str'"),
    (assign(collector, "collected_files", {"m": None}), "collected_files", "'str' object cannot be cast as 'tuple'"),
    (
        assign(collector, "collected_files", {("m", "m.py"): 1}),
        "collected_files",
        "'int' object cannot be cast as 'str'",
    ),
    (
        assign(collector, "collected_files", {("m", 1): None}),
        "collected_files",
        "expected str, bytes or os.PathLike object, not int",
    ),
    (assign(counter, "new_references_count", 1.5), "new_references_count", "'float' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize("call, parameter, message", WRAPPED_ERRORS, ids=[f"{p}: {m}" for _, p, m in WRAPPED_ERRORS])
def test_type_errors_of_a_conversion_name_the_parameter(call, parameter, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == f"argument '{parameter}': {message}"
    cause = raised.value.__cause__
    assert type(cause) is TypeError
    assert str(cause) == message


# (call, exception type, message): raised as the conversion raised them.
UNWRAPPED_ERRORS = [
    (lambda: ReferencesCounter({"a": -1}, {}, set()), OverflowError, "can't convert negative int to unsigned"),
    (lambda: NodesRemover({"a": 2**64}, set()), OverflowError, "int too big to convert"),
    (assign(counter, "new_references_count", -1), OverflowError, "can't convert negative int to unsigned"),
    (
        assign(collector, "collected_files", {("m",): None}),
        ValueError,
        "expected tuple of length 2, but got tuple of length 1",
    ),
    (
        assign(collector, "collected_files", {("m", "m.py", "x"): None}),
        ValueError,
        "expected tuple of length 2, but got tuple of length 3",
    ),
    (lambda: FileCollector("\ud800", {}), UnicodeEncodeError, None),
    (lambda: remover.process_module("m", PathLike("\ud800")), UnicodeEncodeError, None),
    (lambda: remover.process_module("m", PathLike(None, effect=lambda: 1 / 0)), ZeroDivisionError, None),
]


@pytest.mark.parametrize("call, exception, message", UNWRAPPED_ERRORS)
def test_other_conversion_errors_pass_unchanged(call, exception, message):
    with pytest.raises(exception) as raised:
        call()
    assert type(raised.value) is exception
    if message is not None:
        assert str(raised.value) == message
    assert not str(raised.value).startswith("argument ")


def test_a_map_stops_at_its_first_failing_entry():
    # The first entry fails with a TypeError; the second would overflow.
    with pytest.raises(TypeError, match="argument 'references_counts'"):
        ReferencesCounter({"a": "x", "b": -1}, {}, set())


class Text(str):
    pass


class Count(int):
    pass


class Mapping(dict):
    pass


class Members(frozenset):
    pass


def test_accepted_forms():
    made = ReferencesCounter(
        Mapping({Text("a"): Count(3), "b": Index(2**64 - 1), "c": True}),
        Mapping({"x": Text("y")}),
        Members({Text("deco")}),
    )
    assert made.references_counts == {"a": 3, "b": 2**64 - 1, "c": 1}
    assert type(made.references_counts["a"]) is int
    assert ReferencesCounter({}, {}, frozenset({"deco"})).references_counts == {}
    assert FileCollector(Text("pkg"), {}).package == "pkg"
    assert type(FileCollector(Text("pkg"), {}).package) is str


@pytest.mark.parametrize(
    "path, expected",
    [
        ("pkg/mod.py", pathlib.Path("pkg/mod.py")),
        (b"pkg/mod.py", pathlib.Path("pkg/mod.py")),
        (pathlib.Path("/abs/mod.py"), pathlib.Path("/abs/mod.py")),
        (PathLike("pkg/é.py"), pathlib.Path("pkg/é.py")),
        (PathLike(b"pkg/\xff.py"), pathlib.Path(os.fsdecode(b"pkg/\xff.py"))),
    ],
)
def test_paths_go_through_fspath_and_come_back_as_pathlib_paths(path, expected):
    collector = FileCollector("pkg", {})
    collector.collected_files = {("pkg.mod", path): None}
    [(name, read_path)] = collector.collected_files
    assert name == "pkg.mod"
    assert type(read_path) is type(pathlib.Path())
    assert read_path == expected
    assert os.fsencode(read_path) == os.fsencode(expected)


def fatal_error_of(call):
    with pytest.raises(BaseException) as raised:
        call()
    error = raised.value
    assert type(error).__name__ == "FatalError"
    return error


def test_fatal_error_class():
    counts = {}
    counts["a"] = Index(1, effect=lambda: counts.setdefault("b", 1))
    error = fatal_error_of(lambda: ReferencesCounter(counts, {}, set()))
    fatal_error = type(error)
    assert fatal_error.__bases__ == (BaseException,)
    assert not issubclass(fatal_error, Exception)
    assert "FatalError" not in dir(_vorn_rs)
    assert fatal_error.__module__ == "_vorn_rs" and fatal_error.__qualname__ == "FatalError"
    assert "fatal" in fatal_error.__doc__.lower() and "BaseException" in fatal_error.__doc__
    # The same class every time.
    counts = {}
    counts["a"] = Index(1, effect=lambda: counts.setdefault("c", 1))
    assert type(fatal_error_of(lambda: NodesRemover(counts, set()))) is fatal_error


def mutating_count_map(mutate):
    counts = {}
    counts["a"] = Index(1, effect=lambda: mutate(counts))
    counts["b"] = 2
    return counts


def grow(counts):
    counts["new"] = 1


def swap_keys(counts):
    # Same size, but an entry already visited is replaced by one the iteration will reach.
    del counts["a"]
    counts["c"] = 3


@pytest.mark.parametrize(
    "mutate, message",
    [
        (grow, "dictionary changed size during iteration"),
        (swap_keys, "dictionary keys changed during iteration"),
    ],
)
def test_dict_changed_while_converting_is_a_fatal_error(mutate, message, capfd):
    error = fatal_error_of(lambda: ReferencesCounter(mutating_count_map(mutate), {}, set()))
    assert error.args == (message,)
    assert (error.kind, error.message) == ("internal", message)
    # The diagnostic on standard error names the text and where the failure happened.
    err = capfd.readouterr().err
    assert message in err
    assert ".cpp:" in err


def test_dict_changed_by_fspath_during_assignment_leaves_the_object_unchanged():
    collector = FileCollector("pkg", {})
    collector.collected_files = {("kept", "kept.py"): "text"}
    files = {}
    files[("m", PathLike("m.py", effect=lambda: files.setdefault(("n", "n.py"), None)))] = None
    error = fatal_error_of(lambda: setattr(collector, "collected_files", files))
    assert error.args == ("dictionary changed size during iteration",)
    assert collector.collected_files == {("kept", pathlib.Path("kept.py")): "text"}
