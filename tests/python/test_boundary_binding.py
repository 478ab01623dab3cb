"""Binding of arguments to parameters, with CPython's messages."""

import pytest

from _vorn_rs import FileCollector, NodesRemover, ReferencesCounter

collector = FileCollector("pkg", {})
counter = ReferencesCounter({}, {}, set())
remover = NodesRemover({}, set())

BINDING_ERRORS = [
    (
        lambda: FileCollector("pkg"),
        "FileCollector.__new__() missing 1 required positional argument: 'import_aliases'",
    ),
    (
        lambda: FileCollector(),
        "FileCollector.__new__() missing 2 required positional arguments: 'package' and 'import_aliases'",
    ),
    (
        lambda: ReferencesCounter(),
        "ReferencesCounter.__new__() missing 3 required positional arguments: "
        "'references_counts', 'import_aliases', and 'safe_decorators'",
    ),
    (
        lambda: ReferencesCounter({}, safe_decorators=set()),
        "ReferencesCounter.__new__() missing 1 required positional argument: 'import_aliases'",
    ),
    (
        lambda: NodesRemover(known_modules=set()),
        "NodesRemover.__new__() missing 1 required positional argument: 'references_counts'",
    ),
    (
        lambda: remover.process_module(source_path="mod.py"),
        "NodesRemover.process_module() missing 1 required positional argument: 'module_spec'",
    ),
    (
        lambda: counter.visit_module(),
        "ReferencesCounter.visit_module() missing 2 required positional arguments: 'module_spec' and 'source_path'",
    ),
    (
        lambda: FileCollector("pkg", {}, None),
        "FileCollector.__new__() takes 2 positional arguments but 3 were given",
    ),
    (
        lambda: collector._process_module("a", "b"),
        "FileCollector._process_module() takes 1 positional arguments but 2 were given",
    ),
    (
        lambda: counter.visit_module("m", "p", "q", "r"),
        "ReferencesCounter.visit_module() takes 2 positional arguments but 4 were given",
    ),
    (
        lambda: FileCollector("pkg", {}, imports={}),
        "FileCollector.__new__() got an unexpected keyword argument 'imports'",
    ),
    (
        lambda: collector._process_module(spec="a"),
        "FileCollector._process_module() got an unexpected keyword argument 'spec'",
    ),
    (
        lambda: FileCollector("pkg", import_aliases={}, package="other"),
        "FileCollector.__new__() got multiple values for argument 'package'",
    ),
    (
        lambda: remover.process_module("m", module_spec="m"),
        "NodesRemover.process_module() got multiple values for argument 'module_spec'",
    ),
    (
        lambda: counter.reset_counter(1),
        "ReferencesCounter.reset_counter() takes no arguments (1 given)",
    ),
]


@pytest.mark.parametrize("call, message", BINDING_ERRORS, ids=[m for _, m in BINDING_ERRORS])
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message
    assert raised.value.__cause__ is None


def test_every_parameter_can_be_given_by_keyword_in_any_order():
    made = FileCollector(import_aliases={"a.b": "c.d"}, package="pkg")
    assert made.package == "pkg"
    made = ReferencesCounter(safe_decorators=set(), import_aliases={}, references_counts={"x": 2})
    assert made.references_counts == {"x": 2}
    made = NodesRemover({"x": 0}, known_modules=set())
    assert made.statements_removed == 0


def test_reset_counter_without_arguments():
    fresh = ReferencesCounter({}, {}, set())
    fresh.new_references_count = 5
    assert fresh.reset_counter() is None
    assert fresh.new_references_count == 0
