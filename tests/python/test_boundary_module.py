"""The module object and the three classes as types."""

import importlib
import inspect
import subprocess
import sys
import textwrap
import weakref

import pytest

import _vorn_rs
from _vorn_rs import FileCollector, NodesRemover, ReferencesCounter

CLASS_NAMES = ["FileCollector", "ReferencesCounter", "NodesRemover"]


def make_instances():
    return [
        FileCollector("pkg", {}),
        ReferencesCounter({}, {}, set()),
        NodesRemover({}, set()),
    ]


def test_module_lists_its_classes_in_registration_order():
    assert _vorn_rs.__all__ == CLASS_NAMES
    public = [name for name in dir(_vorn_rs) if not name.startswith("__")]
    assert sorted(public) == sorted(CLASS_NAMES)
    assert _vorn_rs.__doc__ == ""


def test_importing_again_gives_the_same_module_object():
    first = sys.modules["_vorn_rs"]
    assert importlib.import_module("_vorn_rs") is first
    del sys.modules["_vorn_rs"]
    try:
        again = importlib.import_module("_vorn_rs")
        assert again is first
        assert again.__all__ == CLASS_NAMES
    finally:
        sys.modules["_vorn_rs"] = first


def test_second_interpreter_is_refused():
    interpreters = pytest.importorskip("_interpreters")
    del interpreters
    script = textwrap.dedent(
        """
        import _interpreters, _vorn_rs
        interpreter = _interpreters.create(_interpreters.new_config("legacy"))
        failure = _interpreters.exec(interpreter, "import _vorn_rs")
        print(failure.type.__name__)
        print(failure.msg)
        print(_vorn_rs.FileCollector("p", {}).package)
        """
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    kind, message, still_working = result.stdout.splitlines()
    assert kind == "ImportError"
    assert "sub-interpreters" in message
    assert still_working == "p"


@pytest.mark.parametrize("cls", [FileCollector, ReferencesCounter, NodesRemover])
def test_type_names(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__name__ in CLASS_NAMES
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize(
    "documented, signature",
    [
        (FileCollector, "(package, import_aliases)"),
        (ReferencesCounter, "(references_counts, import_aliases, safe_decorators)"),
        (NodesRemover, "(references_counts, known_modules, *, layout='regenerate', keep_line_numbers=False, "
                       "strip=None, strip_keeping_lines=False)"),
        (NodesRemover.from_counter,
         "($type, counter, known_modules, *, layout='regenerate', keep_line_numbers=False, strip=None, "
         "strip_keeping_lines=False)"),
        (FileCollector._process_module, "($self, module_spec)"),
        (ReferencesCounter.visit_module, "($self, module_spec, source_path)"),
        (ReferencesCounter.visit_whole_module, "($self, module_spec, source_path)"),
        (ReferencesCounter.reset_counter, "($self)"),
        (NodesRemover.process_module, "($self, module_spec, source_path)"),
        (NodesRemover.strip_module, "($self, module_spec, source_path)"),
    ],
)
def test_doc_strings_are_only_text_signatures(documented, signature):
    assert documented.__text_signature__ == signature
    # Nothing follows the signature.
    assert not documented.__doc__
    # $self is the receiver, positional-only by its nature. The other parameters are
    # required, but for keyword-only ones with defaults after them.
    parameters = [p for p in inspect.signature(documented).parameters.values() if p.name not in ("self", "type")]
    required = [p for p in parameters if p.kind is not inspect.Parameter.KEYWORD_ONLY]
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in required)
    assert all(p.default is inspect.Parameter.empty for p in required)
    assert all(p.default is not inspect.Parameter.empty for p in parameters if p not in required)


@pytest.mark.parametrize("cls", [FileCollector, ReferencesCounter, NodesRemover])
def test_classes_are_final(cls):
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("instance", make_instances(), ids=CLASS_NAMES)
def test_instances_have_no_dict_and_no_weak_references(instance):
    assert not hasattr(instance, "__dict__")
    with pytest.raises(AttributeError):
        instance.anything_else = 1
    with pytest.raises(TypeError, match="cannot create weak reference"):
        weakref.ref(instance)
