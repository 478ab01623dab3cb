"""The access rule: Python code running during an operation cannot use the running object."""

import pytest

from _vorn_rs import NodesRemover, ReferencesCounter

IN_USE = "already in use"
EXCLUSIVE_USE = "in exclusive use"


class ReentrantPath:
    """A path whose __fspath__ runs an action and records what it raised."""

    def __init__(self, path, action):
        self.path = path
        self.action = action
        self.raised = None

    def __fspath__(self):
        try:
            self.action()
        except RuntimeError as error:
            self.raised = error
        return self.path


def missing(tmp_path):
    return str(tmp_path / "missing.py")


@pytest.mark.parametrize(
    "action, message",
    [
        (lambda remover: remover.statements_removed, EXCLUSIVE_USE),
        (lambda remover: remover.process_module("other", "other.py"), IN_USE),
    ],
)
def test_remover_used_from_fspath_during_process_module(action, message, tmp_path):
    remover = NodesRemover({}, set())
    path = ReentrantPath(missing(tmp_path), lambda: action(remover))
    with pytest.raises(FileNotFoundError):
        remover.process_module("mod", path)
    assert path.raised is not None and message in str(path.raised)
    # Given back: usable again.
    assert remover.statements_removed == 0
    with pytest.raises(FileNotFoundError):
        remover.process_module("mod", missing(tmp_path))


def set_count(counter):
    counter.new_references_count = 3


@pytest.mark.parametrize(
    "action, message",
    [
        (lambda counter: counter.references_counts, EXCLUSIVE_USE),
        (lambda counter: counter.new_references_count, EXCLUSIVE_USE),
        (lambda counter: counter.reset_counter(), IN_USE),
        (lambda counter: counter.visit_module("m", "m.py"), IN_USE),
        (set_count, IN_USE),
    ],
)
def test_counter_used_from_fspath_during_visit_module(action, message, tmp_path):
    counter = ReferencesCounter({"a": 1}, {}, set())
    path = ReentrantPath(missing(tmp_path), lambda: action(counter))
    with pytest.raises(FileNotFoundError):
        counter.visit_module("mod", path)
    assert path.raised is not None and message in str(path.raised)
    # Nothing changed, and the counter is free again.
    assert counter.references_counts == {"a": 1}
    assert counter.new_references_count == 0
    counter.new_references_count = 4
    assert counter.new_references_count == 4


def test_other_instances_are_independent(tmp_path):
    running = NodesRemover({}, set())
    other = NodesRemover({}, set())
    seen = []
    path = ReentrantPath(missing(tmp_path), lambda: seen.append(other.statements_removed))
    with pytest.raises(FileNotFoundError):
        running.process_module("mod", path)
    assert seen == [0] and path.raised is None


def test_assignment_converts_before_taking_the_object():
    counter = ReferencesCounter({"a": 1}, {}, set())
    seen = []

    class Count:
        def __index__(self):
            seen.append(counter.references_counts)
            return 9

    counter.new_references_count = Count()
    assert seen == [{"a": 1}]
    assert counter.new_references_count == 9
