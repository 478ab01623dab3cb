"""Attribute reads, assignments and deletions."""

import pathlib

import pytest

from _vorn_rs import FileCollector, NodesRemover, ReferencesCounter


def test_reads_build_a_new_object_each_time():
    collector = FileCollector("pkg", {})
    collector.collected_files = {("pkg.mod", "pkg/mod.py"): "x = 1\n", ("pkg.ext", "pkg/ext.so"): None}
    first = collector.collected_files
    second = collector.collected_files
    assert first == second
    assert first is not second
    first.clear()
    assert collector.collected_files == second

    counter = ReferencesCounter({"a": 1}, {}, set())
    counts = counter.references_counts
    counts["b"] = 2
    assert counter.references_counts == {"a": 1}


def test_collected_files_round_trip():
    collector = FileCollector("pkg", {})
    collector.collected_files = {("pkg.mod", "pkg/mod.py"): "x = 1\n", ("pkg.ext", b"pkg/ext.so"): None}
    read = collector.collected_files
    assert read == {
        ("pkg.mod", pathlib.Path("pkg/mod.py")): "x = 1\n",
        ("pkg.ext", pathlib.Path("pkg/ext.so")): None,
    }
    for name, path in read:
        assert type(name) is str
        assert isinstance(path, pathlib.Path)


def test_assignment_replaces_the_whole_item():
    collector = FileCollector("pkg", {})
    collector.collected_files = {("a", "a.py"): None}
    collector.collected_files = {("b", "b.py"): "b"}
    assert collector.collected_files == {("b", pathlib.Path("b.py")): "b"}
    collector.package = "other"
    assert collector.package == "other"

    counter = ReferencesCounter({"a": 1}, {}, set())
    counter.references_counts = {"b": 0}
    assert counter.references_counts == {"b": 0}
    counter.new_references_count = 2**64 - 1
    assert counter.new_references_count == 2**64 - 1


def test_failed_assignment_leaves_the_old_value():
    collector = FileCollector("pkg", {})
    with pytest.raises(TypeError):
        collector.package = 3
    assert collector.package == "pkg"
    counter = ReferencesCounter({"a": 1}, {}, set())
    with pytest.raises(OverflowError):
        counter.references_counts = {"b": 2, "c": -1}
    assert counter.references_counts == {"a": 1}


@pytest.mark.parametrize(
    "instance, name",
    [
        (FileCollector("pkg", {}), "package"),
        (FileCollector("pkg", {}), "collected_files"),
        (ReferencesCounter({}, {}, set()), "references_counts"),
        (ReferencesCounter({}, {}, set()), "new_references_count"),
    ],
)
def test_deleting_an_attribute_fails(instance, name):
    before = getattr(instance, name)
    with pytest.raises(AttributeError) as raised:
        delattr(instance, name)
    assert str(raised.value) == "can't delete attribute"
    assert getattr(instance, name) == before


def test_statements_removed_is_read_only():
    remover = NodesRemover({}, set())
    assert remover.statements_removed == 0
    with pytest.raises(AttributeError):
        remover.statements_removed = 1
    with pytest.raises(AttributeError):
        del remover.statements_removed
    assert remover.statements_removed == 0


def test_constructor_state_reaches_the_attributes():
    assert FileCollector("pkg", {"six.moves": "lib.six.moves"}).collected_files == {}
    counter = ReferencesCounter({"a": 0, "b": 7}, {"x": "y"}, {"deco"})
    assert counter.references_counts == {"a": 0, "b": 7}
    assert counter.new_references_count == 0
