"""With `defer_function_bodies` the collector sets apart what each function's body
imports, and follows it only for the functions that counting found in use
(`ReferencesCounter.functions_in_use`); everything else of the module, decorators and
defaults included, is followed as it is met."""

import textwrap

import pytest

from _vorn_rs import FileCollector, ReferencesCounter
from vorn.common.module_spec import configure_roots

API = """
    import importlib

    def used():
        from pkg import in_used
        def nested():
            import pkg.in_nested
        return nested

    def unused():
        from pkg import in_unused

    class Kept:
        import pkg.in_class_body

        def method(self):
            return importlib.import_module("pkg.in_method")

    def with_default(value=__import__("pkg.in_default")):
        return value

    lambda_value = lambda: __import__("pkg.in_lambda")
"""
MODULES = ["in_used", "in_nested", "in_unused", "in_class_body", "in_method", "in_default", "in_lambda"]


@pytest.fixture
def pkg(tmp_path):
    root = tmp_path / "pkg"
    root.mkdir()
    (root / "__init__.py").write_text("")
    (root / "api.py").write_text(textwrap.dedent(API))
    for name in MODULES:
        (root / f"{name}.py").write_text("")
    configure_roots([tmp_path])
    yield root
    configure_roots(None)


def collector_of(defer):
    collector = FileCollector("pkg", {})
    collector.defer_function_bodies = defer
    collector._process_module("pkg.api")
    return collector


def names(collector):
    return {name for name, _ in collector.collected_modules}


def test_function_bodies_are_set_apart_and_followed_when_in_use(pkg):
    assert {f"pkg.{name}" for name in MODULES} <= names(collector_of(False))
    collector = collector_of(True)
    assert names(collector) == {"pkg.api", "pkg.in_class_body", "pkg.in_default", "pkg.in_lambda"}

    counter = ReferencesCounter({"pkg.api.used": 1, "pkg.api.Kept": 1}, {}, set())
    counter.notes_functions_in_use = True
    counter.visit_module("pkg.api", str(pkg / "api.py"))
    in_use = counter.take_functions_in_use()
    source = (pkg / "api.py").read_text()
    assert sorted(source[offset:].split("(")[0] for _, _, offset in in_use) == [
        "def method", "def nested", "def used"
    ]
    collector._follow_functions_in_use(in_use)
    reached = names(collector)
    assert {"pkg.in_used", "pkg.in_nested", "pkg.in_method"} <= reached and "pkg.in_unused" not in reached
    # Each function's imports are followed once: asking again reaches nothing new.
    collector._follow_functions_in_use(in_use)
    assert names(collector) == reached


def test_a_module_visited_whole_has_every_function_in_use(pkg):
    counter = ReferencesCounter({}, {}, set())
    counter.notes_functions_in_use = True
    counter.visit_whole_module("pkg.api", str(pkg / "api.py"))
    assert len(counter.take_functions_in_use()) == 5
    # Each is handed over once, though the module is visited again.
    counter.visit_whole_module("pkg.api", str(pkg / "api.py"))
    assert counter.take_functions_in_use() == []
    # Off by default: nothing is noted.
    quiet = ReferencesCounter({}, {}, set())
    quiet.visit_whole_module("pkg.api", str(pkg / "api.py"))
    assert quiet.take_functions_in_use() == []
