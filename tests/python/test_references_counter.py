"""ReferencesCounter over small packages written to temporary folders.

Each test writes module files, runs one or more passes (reset_counter, then
visit_module for each module in the order given) and looks at references_counts.
"""

import ast
import pathlib
import sys
import unicodedata

import pytest

from _vorn_rs import ReferencesCounter


def write_modules(root, modules):
    """modules: {relative path: source}. Returns {relative path: absolute path}."""
    paths = {}
    for relative, source in modules.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(source, encoding="utf-8")
        paths[relative] = path
    return paths


def module_spec_of(relative):
    parts = pathlib.PurePosixPath(relative).with_suffix("").parts
    if parts[-1] == "__init__":
        parts = parts[:-1]
    elif parts[-1] == "__main__" and len(parts) > 1:
        parts = parts[:-1]
    return ".".join(parts)


def run_pass(counter, paths):
    counter.reset_counter()
    for relative, path in paths.items():
        counter.visit_module(module_spec_of(relative), path)
    return counter.references_counts


def run_passes(tmp_path, modules, counts, passes, import_aliases=None, safe_decorators=frozenset()):
    """The counts after each pass."""
    paths = write_modules(tmp_path, modules)
    counter = ReferencesCounter(counts, import_aliases or {}, set(safe_decorators))
    return [run_pass(counter, paths) for _ in range(passes)]


def fatal_error_of(call):
    with pytest.raises(BaseException) as raised:
        call()
    assert type(raised.value).__name__ == "FatalError"
    return raised.value


# ----- the first cases of the walk --------------------------------------------


def test_unreferenced_definition_only_makes_its_names_known(tmp_path):
    [counts] = run_passes(tmp_path, {"pkg/mod.py": "def f():\n    g()\n"}, {}, 1)
    assert counts == {"pkg.mod.f": 0, "pkg.mod.g": 0}


@pytest.mark.parametrize(
    "source, body_counted_in_first_pass",
    [
        # The definition is walked before the call references it: its body counts
        # only in the next pass.
        ("def f():\n    g()\n\nf()\n", False),
        ("f()\n\ndef f():\n    g()\n", True),
    ],
    ids=["call after definition", "call before definition"],
)
def test_call_before_or_after_the_definition_it_calls(tmp_path, source, body_counted_in_first_pass):
    first, second = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.x": 1}, 2)
    assert first["pkg.mod.f"] > 0
    assert (first["pkg.mod.g"] > 0) is body_counted_in_first_pass
    assert second["pkg.mod.g"] > first["pkg.mod.g"]


# ----- "__main__.py" files ---------------------------------------------------------


@pytest.mark.parametrize(
    "file_name, counts, expected",
    [
        # Statement (1), call (1) and the callee's attribute, qualified and as written (2).
        ("app/__main__.py", {}, 4),
        # The same, plus the call in a referenced module (1), the callee counted under
        # it (2) and, as the expression statement counts whole, the call once more (1).
        ("app/__main__.py", {"app.x": 1}, 8),
        # Only the call in a referenced module, the callee under it, and the call
        # counted by its statement.
        ("app/mod.py", {"app.x": 1}, 4),
        ("app/mod.py", {}, 0),
        # Only a file named exactly "__main__.py" counts everything.
        ("app/__main__.pyc.py", {}, 0),
    ],
)
def test_main_file_counts_everything_and_calls_twice(tmp_path, file_name, counts, expected):
    paths = write_modules(tmp_path, {file_name: "import os\nos.getcwd()\n"})
    counter = ReferencesCounter(counts, {}, set())
    counter.visit_module("app", paths[file_name])
    assert counter.references_counts.get("os.getcwd") == expected


def test_main_file_counts_definitions_of_an_unreferenced_module(tmp_path):
    source = "def helper():\n    inner()\n\nx = value\n"
    [counts] = run_passes(tmp_path, {"app/__main__.py": source}, {}, 1)
    assert counts["app.helper"] > 0
    assert counts["app.inner"] > 0
    assert counts["app.x"] > 0
    assert counts["app.value"] > 0


# ----- main guards -----------------------------------------------------------------


@pytest.mark.parametrize(
    "source, counted",
    [
        ('if __name__ == "__main__":\n    run()\n', True),
        ('if "__main__" == __name__:\n    run()\n', True),
        ("if __name__ == '__ma' '' 'in__':\n    run()\n", True),
        ('if __name__ == "__main__":\n    pass\nelse:\n    run()\n', True),
        ('if __name__ != "__main__":\n    run()\n', False),
        ('if __name__ == "__main__" == other:\n    run()\n', False),
        ('if __name__ == "main":\n    run()\n', False),
        ('if name == "__main__":\n    run()\n', False),
        ('if __name__ == b"__main__":\n    run()\n', False),
        ('def f():\n    if __name__ == "__main__":\n        run()\n', False),
        # Module level includes the blocks of statements at module level.
        ('for _ in []:\n    if __name__ == "__main__":\n        run()\n', True),
    ],
)
def test_main_guard_counts_in_an_unreferenced_module(tmp_path, source, counted):
    [counts] = run_passes(tmp_path, {"pkg/mod.py": source}, {}, 1)
    assert (counts["pkg.mod.run"] > 0) is counted


def test_main_guard_body_counts_in_an_unreferenced_module_across_passes(tmp_path):
    source = 'def f():\n    g()\n\nif __name__ == "__main__":\n    f()\n'
    first, second = run_passes(tmp_path, {"pkg/mod.py": source}, {}, 2)
    assert first["pkg.mod.f"] > 0
    assert first["pkg.mod.g"] == 0
    assert second["pkg.mod.g"] > 0


# ----- decorators --------------------------------------------------------------------


@pytest.mark.parametrize(
    "decorator, safe_decorators, counted",
    [
        ("@register", set(), True),
        ("@register", {"pkg.mod.register"}, False),
        ("@functools.cache", {"functools.cache"}, False),
        ("@functools.cache", {"functools"}, False),
        ("@functools.cache", {"pkg.mod.functools.cache"}, True),
        ("@registry.register('name')", {"pkg.mod.registry.register"}, False),
        ("@register\n@other", {"pkg.mod.register"}, True),
        ("@register\n@other", {"pkg.mod.register", "pkg.mod.other"}, False),
        # A builtin is safe while the module binds its name nowhere.
        ("@property", {"__builtin__.property"}, False),
        ("def property(fn):\n    return fn\n@property", {"__builtin__.property"}, True),
        ("from pkg.other import *\n@property", {"__builtin__.property"}, True),
        ("from functools import wraps\nfrom pkg.deco import wraps\n@wraps(len)", {"functools.wraps"}, True),
        # A decorator without names is never safe.
        ("@(lambda fn: fn)", {"pkg.mod.register"}, True),
        ("@[register][0]", {"pkg.mod.register"}, True),
    ],
)
@pytest.mark.parametrize("definition", ["def f():\n    g()\n", "class f:\n    g()\n"])
def test_unsafe_decorator_makes_a_definition_count(tmp_path, decorator, safe_decorators, counted, definition):
    source = "import functools\n" + decorator + "\n" + definition
    [counts] = run_passes(tmp_path, {"pkg/mod.py": source}, {}, 1, safe_decorators=safe_decorators)
    assert (counts["pkg.mod.f"] > 0) is counted
    # The definition's body is counted under the same condition.
    assert (counts.get("pkg.mod.g", 0) > 0) is counted


def test_decorators_of_a_counted_function_are_counted(tmp_path):
    source = "@make(option)\ndef f():\n    pass\n"
    [counts] = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.f": 1}, 1)
    assert counts["pkg.mod.option"] > 0
    [counts] = run_passes(tmp_path, {"pkg/mod.py": source}, {}, 1, safe_decorators={"pkg.mod.make"})
    assert counts.get("pkg.mod.option", 0) == 0


# ----- a module's __getattr__ and __dir__ ---------------------------------------------


@pytest.mark.parametrize("function", ["__getattr__", "__dir__", "other"])
@pytest.mark.parametrize(
    "counts, module_referenced",
    [
        ({}, False),
        ({"pkg.mod.unrelated": 0}, False),
        ({"pkg.other.x": 1}, False),
        ({"pkg.mod.x": 1}, True),
        ({"pkg.mod": 1}, True),
        # A plain byte prefix: pkg.modern begins with pkg.mod.
        ({"pkg.modern.x": 1}, True),
    ],
)
def test_module_attribute_hooks_count_when_the_module_is_referenced(tmp_path, function, counts, module_referenced):
    source = f"def {function}(*args):\n    return g()\n"
    [after] = run_passes(tmp_path, {"pkg/mod.py": source}, counts, 1)
    counted = module_referenced and function != "other"
    assert (after[f"pkg.mod.{function}"] > 0) is counted
    assert (after.get("pkg.mod.g", 0) > 0) is counted


def test_getattr_inside_a_class_is_an_ordinary_method(tmp_path):
    source = "class C:\n    def __getattr__(self, name):\n        return g()\n"
    [after] = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.x": 1}, 1)
    assert after["pkg.mod.C.__getattr__"] == 0


# ----- assignments into objects -------------------------------------------------------


@pytest.mark.parametrize(
    "target, counts, counted",
    [
        ("Config.debug", {"pkg.mod.Config": 1}, True),
        ("Config.options.debug", {"pkg.mod.Config": 1}, True),
        ("Config[0].debug", {"pkg.mod.Config": 1}, True),
        # A store into any object changes what code elsewhere may read through it.
        ("Other.debug", {"pkg.mod.Config": 1}, True),
        ("os.environ['MODE']", {"pkg.mod.Config": 1}, True),
        ("lookup[Config.debug]", {"pkg.mod.Config": 1}, True),
        ("first, REGISTRY['key']", {"pkg.mod.Config": 1}, True),
        # The module itself is not referenced.
        ("Config.debug", {"pkg.mod.Config": 0, "pkg.other.y": 1}, False),
        # A plain name is judged by its own count.
        ("Config", {"pkg.mod.Other": 1}, False),
        ("(Config.debug, other)", {"pkg.mod.Config": 1}, True),
        ("x = Config.debug", {"pkg.mod.Config": 1}, True),
    ],
)
def test_module_level_store_into_an_object(tmp_path, target, counts, counted):
    [after] = run_passes(tmp_path, {"pkg/mod.py": f"{target} = flag_value\n"}, counts, 1)
    assert (after.get("pkg.mod.flag_value", 0) > 0) is counted


# ----- loops and tests at module level ----------------------------------------------------


MODULE_LEVEL_STATEMENTS = {
    "for": "for item in items:\n    body_value\nelse:\n    else_value\n",
    "while": "while items:\n    body_value\nelse:\n    else_value\n",
    "if": "if items:\n    body_value\nelif other:\n    pass\nelse:\n    else_value\n",
    "with": "with items as handle:\n    body_value\n    else_value\n",
    "try": "try:\n    body_value\nexcept items:\n    pass\nelse:\n    pass\nfinally:\n    else_value\n",
    "match": "match items:\n    case 1:\n        body_value\n    case _:\n        else_value\n",
    "nested if in for": "for item in items:\n    if item:\n        body_value\n    else_value\n",
    "expression": "[body_value for item in items if else_value]\n",
    "del": "del items, body_value, else_value\n",
    "assert": "assert items, (body_value, else_value)\n",
    "raise": "raise items(body_value) from else_value\n",
    "type alias": "type Alias = items[body_value, else_value]\n",
}


@pytest.mark.parametrize("statement", MODULE_LEVEL_STATEMENTS.values(), ids=MODULE_LEVEL_STATEMENTS.keys())
@pytest.mark.parametrize("counts, counted", [({"pkg.mod.x": 1}, True), ({}, False)])
def test_module_level_statements_kept_whole_count_whole(tmp_path, statement, counts, counted):
    # The remover keeps these statements with everything nested in them, so in a
    # module in use all that they read counts, definitions and imports inside included.
    [after] = run_passes(tmp_path, {"pkg/mod.py": statement + "after_statement = value\n"}, counts, 1)
    for name in ["pkg.mod.items", "pkg.mod.body_value", "pkg.mod.else_value"]:
        assert (after.get(name, 0) > 0) is counted, name
    # Nothing carries over to the statement after.
    assert after["pkg.mod.after_statement"] == 0 and after.get("pkg.mod.value", 0) == 0


def test_definitions_and_imports_inside_a_module_level_block_count(tmp_path):
    source = (
        "try:\n    from .fast import speedup\nexcept ImportError:\n    from .slow import speedup\n"
        "if flag:\n    def f():\n        helper()\n    class C:\n        attribute = value\n"
    )
    [after] = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.x": 1}, 1)
    for name in ["pkg.fast.speedup", "pkg.slow.speedup", "pkg.mod.f", "pkg.mod.helper", "pkg.mod.C", "pkg.mod.value"]:
        assert after[name] > 0, name


def test_for_inside_a_function_does_not_count(tmp_path):
    source = "def f():\n    for item in items:\n        loop_value\n"
    [after] = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.x": 1}, 1)
    assert after["pkg.mod.loop_value"] == 0


def test_methods_of_a_counted_class_are_counted(tmp_path):
    source = "class C:\n    version = make()\n    def parse(self):\n        return helper()\n"
    [first] = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.C": 1}, 1)
    assert first["pkg.mod.C.parse"] > 0
    assert first["pkg.mod.C.version"] > 0
    assert first["pkg.mod.make"] > 0
    assert first["pkg.mod.helper"] > 0


# ----- re-exported imports ------------------------------------------------------------------


def test_reexport_passes_the_reference_on_across_passes(tmp_path):
    modules = {
        "pkg/__init__.py": "",
        "pkg/impl.py": "def run():\n    helper()\n",
        "pkg/api.py": "from .impl import run\n",
    }
    first, second = run_passes(
        tmp_path, modules, {"pkg.api.run": 1}, 2, import_aliases={"pkg.impl.run": "vendor.run"}
    )
    # impl is visited before api: run's body counts in the second pass.
    assert first["pkg.impl.run"] == 1
    assert first["vendor.run"] == 1
    assert first["pkg.impl.helper"] == 0
    assert second["pkg.impl.run"] == 3
    assert second["pkg.impl.helper"] > 0


@pytest.mark.parametrize(
    "source, counts, increased",
    [
        ("from .impl import run", {"pkg.api.run": 1}, {"pkg.impl.run": 1}),
        ("from .impl import run as go", {"pkg.api.go": 1}, {"pkg.impl.run": 1}),
        ("from .impl import run as go", {"pkg.api.run": 1}, {"pkg.impl.run": 0}),
        ("from .impl import run", {"pkg.api.x": 1}, {"pkg.impl.run": 0}),
        # The suffix test is plain bytes: alias run also matches pkg.impl.rerun.
        ("from .impl import run, rerun", {"pkg.api.run": 1}, {"pkg.impl.run": 1, "pkg.impl.rerun": 1}),
        ("import pkg.impl as impl_module", {"pkg.api.impl_module": 1}, {"pkg.impl": 1}),
        ("import pkg.impl", {"pkg.api.pkg.impl": 1}, {"pkg.impl": 1}),
        # An earlier binding of the same name decides what the name resolves to.
        ("from .other import run\nfrom .impl import run", {"pkg.other.run": 1}, {"pkg.impl.run": 1}),
        ("def f():\n    from .impl import run", {"pkg.api.f.run": 1}, {"pkg.impl.run": 1}),
    ],
)
def test_reexported_import_names(tmp_path, source, counts, increased):
    [after] = run_passes(tmp_path, {"pkg/__init__.py": "", "pkg/api.py": source + "\n"}, counts, 1)
    for name, count in increased.items():
        assert after[name] == count, name


def test_reexport_skips_builtin_candidates_of_from_imports(tmp_path):
    # len resolves to pkg.api.len and __builtin__.len; only the first may pass a
    # reference on.
    [after] = run_passes(tmp_path, {"pkg/api.py": "from .impl import len\n"}, {"__builtin__.len": 5}, 1)
    assert after["pkg.impl.len"] == 0
    [after] = run_passes(tmp_path, {"pkg/api.py": "import len\n"}, {"__builtin__.len": 5}, 1)
    assert after["len"] == 1


# ----- star imports ---------------------------------------------------------------------------


@pytest.mark.parametrize("statement", ["from pkg.a import *", "from .a import *"])
def test_star_import_propagation(tmp_path, statement):
    counts = {"pkg.a.x": 0, "pkg.a.y": 0, "pkg.b.x": 1, "pkg.ab.z": 0, "pkg.a": 0}
    paths = write_modules(tmp_path, {"pkg/b.py": statement + "\n"})
    counter = ReferencesCounter(counts, {}, set())
    counter.visit_module("pkg.b", paths["pkg/b.py"])
    assert counter.references_counts == {
        "pkg.a.x": 1,
        "pkg.a.y": 0,
        "pkg.b.x": 1,
        "pkg.ab.z": 0,
        # The star import stays with the module in use, also where the module's names
        # are not known.
        "pkg.a": 1,
        # The statement's own name, and what it gives the star-importing module.
        "pkg.a.*": 0,
        "pkg.b.*": 0,
        "pkg.b.y": 0,
        # What the star import binds: the exports that decide it stay, listing what
        # stays (their names are not all counted); the importer's own, read when its
        # namespace is read whole, passes that on to them.
        "pkg.a.__all__.*": 1,
        "pkg.b.__all__": 0,
    }
    assert counter.new_references_count == 5


def test_star_import_inside_a_function_does_not_propagate(tmp_path):
    [after] = run_passes(
        tmp_path, {"pkg/b.py": "def f():\n    from pkg.a import *\n"}, {"pkg.a.x": 0, "pkg.b.x": 1}, 1
    )
    assert after["pkg.a.x"] == 0
    assert "pkg.b.*" not in after


def test_star_imports_chain_over_passes(tmp_path):
    modules = {
        "pkg/a.py": "def x():\n    helper()\n",
        "pkg/b.py": "from pkg.a import *\n",
        "pkg/c.py": "from pkg.b import *\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.c.x": 1}, 3)
    # b makes pkg.b.x known before c passes its reference on to it; b passes that on
    # to a in the next pass, and a's body counts in the pass after.
    assert [p["pkg.b.x"] > 0 for p in passes] == [True, True, True]
    assert [p["pkg.a.x"] > 0 for p in passes] == [False, True, True]
    assert [p["pkg.a.helper"] > 0 for p in passes] == [False, False, True]


def test_unresolvable_star_import_is_skipped(tmp_path):
    [after] = run_passes(tmp_path, {"top.py": "from ...far import *\n"}, {"far.x": 1, "top.x": 1}, 1)
    assert after == {"far.x": 1, "top.x": 1}


# ----- the module's import interface: __all__ and future imports -------------------------------


@pytest.mark.parametrize(
    "exports",
    [
        '__all__ = ["run", "_helper"]\n',
        '__all__ = ("run",) + ("_helper",)\n',
        '__all__: list = ["run"]\n__all__ += ["_helper"]\n',
    ],
)
@pytest.mark.parametrize(
    "counts, referenced",
    [({"pkg.impl.__all__": 1}, True), ({"pkg.impl.other": 1}, False), ({}, False)],
)
def test_exports_that_count_count_every_name_they_list(tmp_path, exports, counts, referenced):
    # A star import of the shaken module must bind what it bound before: without
    # __all__ it would skip _helper, and a listed name that is gone makes it fail.
    # A module that nothing star-imports keeps its exports only by the usual rules.
    source = exports + "def run():\n    pass\n\ndef _helper():\n    pass\n\ndef other():\n    pass\n"
    [after] = run_passes(tmp_path, {"pkg/impl.py": source}, counts, 1)
    for name in ["pkg.impl.run", "pkg.impl._helper"]:
        assert (after.get(name, 0) > 0) == referenced, name


@pytest.mark.parametrize(
    "importer_counts, kept, counted",
    [({"pkg.user.x": 1}, True, False), ({"pkg.user.run": 1}, True, True), ({}, False, False)],
)
def test_a_star_import_in_a_module_in_use_keeps_the_exports_and_counts_what_is_read(
    tmp_path, importer_counts, kept, counted
):
    # The exports stay, to be cut to the names that stay; a name counts when it is read
    # through the importer.
    modules = {"pkg/user.py": "from pkg.impl import *\n", "pkg/impl.py": '__all__ = ["run"]\n\ndef run():\n    pass\n'}
    passes = run_passes(tmp_path, modules, importer_counts, 2)
    assert (passes[0].get("pkg.impl.__all__.*", 0) > 0) == kept
    assert passes[1].get("pkg.impl.__all__", 0) == 0
    assert (passes[1].get("pkg.impl.run", 0) > 0) == counted


@pytest.mark.parametrize(
    "reader",
    [
        "from pkg import impl\nfor name in impl.__all__:\n    print(name)\n",
        "from pkg import impl\nprint(dir(impl))\n",
        "from pkg import impl\nprint(vars(impl))\n",
        "from pkg import user\nprint(vars(user))\n",
        "from pkg import user\nprint(dir(user))\n",
        "from pkg import user\nregister(user)\n",
    ],
)
def test_exports_read_themselves_or_through_a_namespace_read_whole_count_every_name(tmp_path, reader):
    modules = {
        "pkg/reader.py": reader,
        "pkg/user.py": "from pkg.impl import *\n",
        "pkg/impl.py": '__all__ = ["run", "_private"]\n\ndef run():\n    pass\n\ndef _private():\n    pass\n',
    }
    passes = run_passes(tmp_path, modules, {"pkg.reader.x": 1, "pkg.user.x": 1}, 4)
    for name in ["pkg.impl.run", "pkg.impl._private"]:
        assert passes[-1].get(name, 0) > 0, name


def test_names_that_exports_compute_count_as_the_strings_they_hold(tmp_path):
    source = '__all__ = [name for name in ("run",)] + [n.upper() for n in names]\n\ndef run():\n    pass\n'
    [after] = run_passes(tmp_path, {"pkg/impl.py": source}, {"pkg.impl.__all__": 1}, 1)
    assert after["pkg.impl.__all__"] > 1 and after["pkg.impl.run"] > 0


def test_exports_inside_a_function_are_an_ordinary_assignment(tmp_path):
    source = 'def f():\n    __all__ = ["run"]\n'
    [after] = run_passes(tmp_path, {"pkg/impl.py": source}, {"pkg.impl.__all__": 1}, 1)
    assert after.get("pkg.impl.run", 0) == 0 and after.get("pkg.impl.f.__all__", 0) == 0


def test_future_imports_count_even_in_a_module_nothing_uses(tmp_path):
    [after] = run_passes(tmp_path, {"pkg/impl.py": "from __future__ import annotations\n"}, {}, 1)
    assert after["__future__.annotations"] == 1


# ----- import aliases ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "import_aliases, expected",
    [
        ({"a": "b", "b": "c"}, {"a": 1, "b": 1, "c": 1}),
        ({"a": "a"}, {"a": 1}),
        ({"a": "b", "b": "a"}, {"a": 1, "b": 1}),
        ({"a": "b", "b": "c", "c": "b"}, {"a": 1, "b": 1, "c": 1}),
        ({"b": "c"}, {"a": 1}),
    ],
)
def test_import_alias_chains(tmp_path, import_aliases, expected):
    # In a "__main__.py" the import statement's name gets one reference.
    [after] = run_passes(tmp_path, {"app/__main__.py": "import a\n"}, {}, 1, import_aliases=import_aliases)
    # app.a is the name that the import binds in app, made known for star imports of app.
    assert after == {**expected, "app.a": 0}


# ----- new_references_count and assigned counts ----------------------------------------------------


def test_new_references_count_across_resets_and_assigned_counts(tmp_path):
    paths = write_modules(tmp_path, {"pkg/mod.py": "def f():\n    g()\n\nf()\n"})
    counter = ReferencesCounter({}, {}, set())
    counts = run_pass(counter, paths)
    assert counts == {"pkg.mod.f": 0, "pkg.mod.g": 0}
    assert counter.new_references_count == 2

    # Assigning the map changes nothing else; the module is referenced from now on.
    counter.references_counts = {"pkg.mod.x": 1}
    assert counter.new_references_count == 2
    history = [counter.references_counts]
    for _ in range(4):
        history.append(run_pass(counter, paths))
        # A pass reports exactly the keys it inserted, not the counts it raised.
        assert counter.new_references_count == len(history[-1].keys() - history[-2].keys())
    assert history[1]["pkg.mod.f"] > 0 and history[1]["pkg.mod.g"] == 0
    assert history[2]["pkg.mod.g"] > 0
    assert counter.new_references_count == 0
    assert all(history[-1][name] > history[-2][name] for name in ("pkg.mod.f", "pkg.mod.g"))

    # The assigned map decides alone whether the module is referenced.
    counter.references_counts = {}
    counts = run_pass(counter, paths)
    assert counts == {"pkg.mod.f": 0, "pkg.mod.g": 0}
    assert counter.new_references_count == 2

    counter.new_references_count = 10
    counter.visit_module("pkg.mod", paths["pkg/mod.py"])
    assert counter.new_references_count == 10


# ----- failures ------------------------------------------------------------------------------------


def test_unreadable_files_raise_and_leave_the_counts(tmp_path):
    counter = ReferencesCounter({"a": 1}, {}, set())
    with pytest.raises(FileNotFoundError):
        counter.visit_module("pkg.mod", tmp_path / "missing.py")
    # Bytes that do not decode are a syntax error, as for CPython, and change nothing either.
    bad = tmp_path / "bad.py"
    for source in (b"x = '\xff'\n", b"# coding: ascii\nx = '\xff'\n"):
        bad.write_bytes(source)
        assert "can't decode byte 0xff" in str(fatal_error_of(lambda: counter.visit_module("pkg.bad", bad)))
    assert counter.references_counts == {"a": 1}
    assert counter.new_references_count == 0


def test_parse_error_is_fatal_and_leaves_the_counts(tmp_path):
    path = tmp_path / "mod.py"
    path.write_text("f()\ndef (:\n", encoding="utf-8")
    counter = ReferencesCounter({"mod.x": 1}, {}, set())
    error = fatal_error_of(lambda: counter.visit_module("mod", path))
    assert str(error).startswith("unexpected error where success was required: ")
    assert counter.references_counts == {"mod.x": 1}
    # The counter stays usable.
    path.write_text("f()\n", encoding="utf-8")
    counter.visit_module("mod", path)
    assert counter.references_counts["mod.f"] > 0


# ----- the walk reaches every name: CPython's own tree as the oracle --------------------------------


def is_dynamic_import_call(node):
    if not isinstance(node, ast.Call):
        return False
    func = node.func
    return (isinstance(func, ast.Name) and func.id == "__import__") or (
        isinstance(func, ast.Attribute) and func.attr == "import_module"
    )


def names_bound_by_imports(tree):
    """Names that resolve through an import binding somewhere in the module."""
    bound = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            bound.update(alias.asname or alias.name for alias in node.names)
        elif isinstance(node, (ast.Assign, ast.AnnAssign)) and is_dynamic_import_call(node.value):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            bound.update(n.id for target in targets for n in ast.walk(target) if isinstance(n, ast.Name))
    return bound


def stdlib_sample():
    lib = pathlib.Path(ast.__file__).parent
    files = sorted(p for p in lib.glob("*.py") if p.stat().st_size < 60_000)
    return files[::15]


@pytest.mark.parametrize("path", stdlib_sample(), ids=lambda p: p.name)
def test_every_name_of_a_main_file_is_counted(tmp_path, path):
    source = path.read_text(encoding="utf-8")
    tree = ast.parse(source)
    main = tmp_path / "__main__.py"
    main.write_text(source, encoding="utf-8")
    counter = ReferencesCounter({}, {}, set())
    counter.visit_module("m", main)
    counts = counter.references_counts
    bound = names_bound_by_imports(tree)
    names = {node.id for node in ast.walk(tree) if isinstance(node, ast.Name)} - bound
    missing = sorted(name for name in names if counts.get(f"m.{name}", 0) == 0)
    assert not missing


# ----- modules that stay whole ------------------------------------------------------------------


def test_a_whole_module_counts_everything_it_reads_and_imports(tmp_path):
    modules = {
        "app.py": "from pkg.models import Child\nimport pkg.util as util\ndef main():\n    helper()\n",
        "pkg/__init__.py": "from pkg.models import *\n",
    }
    paths = write_modules(tmp_path, modules)
    counter = ReferencesCounter({}, {}, set())
    counter.visit_whole_module("app", paths["app.py"])
    counter.visit_module("pkg", paths["pkg/__init__.py"])
    after = counter.references_counts
    # Nothing references app, yet its imports and the body of its function count.
    for name in ["pkg.models.Child", "pkg.util", "app.main", "app.helper"]:
        assert after[name] > 0, name
    # visit_module of the same file judges by references, as before.
    plain = ReferencesCounter({}, {}, set())
    plain.visit_module("app", paths["app.py"])
    assert plain.references_counts["pkg.models.Child"] == 0


def test_a_star_import_in_a_whole_module_counts_every_public_name(tmp_path):
    modules = {
        "pkg/models.py": "def Child():\n    pass\n\ndef _private():\n    pass\n",
        "b/__init__.py": "from pkg.models import *\n",
    }
    paths = write_modules(tmp_path, modules)
    counter = ReferencesCounter({}, {}, set())
    for _ in range(2):
        counter.visit_module("pkg.models", paths["pkg/models.py"])
        counter.visit_whole_module("b", paths["b/__init__.py"])
    after = counter.references_counts
    assert after["pkg.models.Child"] > 0
    assert after["pkg.models._private"] == 0


# ----- names reached through star imports of re-exports -------------------------------------


def test_a_star_import_reaches_a_name_its_module_reexports(tmp_path):
    # pkg star-imports pkg.classes, which re-exports view from pkg.classes.views; a
    # reference to pkg.view reaches the definition over the passes.
    modules = {
        "pkg/__init__.py": "from pkg.classes import *\n",
        "pkg/classes/__init__.py": "from .views import view\nfrom .views import *\n",
        "pkg/classes/views.py": "def view():\n    helper()\n\ndef other():\n    pass\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.view": 1}, 4)
    assert passes[-1]["pkg.classes.views.view"] > 0
    assert passes[-1]["pkg.classes.views.helper"] > 0
    assert passes[-1]["pkg.classes.views.other"] == 0


# ----- names read from strings ----------------------------------------------------------------


@pytest.mark.parametrize(
    "listing, counts, counted",
    [
        ('exported = ["Loop", "escape"]\n', {"pkg.runtime.exported": 1}, True),
        ('exported: tuple = ("Loop",) + ("escape",)\n', {"pkg.runtime.exported": 1}, True),
        ('exported = {"Loop", "escape"}\n', {"pkg.runtime.exported": 1}, True),
        # A list nothing reads goes with its names.
        ('exported = ["Loop", "escape"]\n', {"pkg.runtime.x": 1}, False),
    ],
)
def test_a_list_of_name_strings_in_use_counts_the_names(tmp_path, listing, counts, counted):
    source = listing + "from markup import escape\nclass Loop:\n    pass\n"
    [after] = run_passes(tmp_path, {"pkg/runtime.py": source}, counts, 1)
    assert (after.get("pkg.runtime.Loop", 0) > 0) is counted
    assert (after.get("pkg.runtime.escape", 0) > 0) is counted


def test_strings_that_are_not_identifiers_are_not_names(tmp_path):
    [after] = run_passes(tmp_path, {"pkg/mod.py": 'words = ["a b", "", "1x", "ok"]\n'}, {"pkg.mod.words": 1}, 1)
    assert [name for name in after if name.startswith("pkg.mod.") and name != "pkg.mod.words"] == ["pkg.mod.ok"]


@pytest.mark.parametrize(
    "read, expected",
    [
        ('getattr(plugins, "Plugin")', "pkg.plugins.Plugin"),
        ('hasattr(plugins, "Plugin")', "pkg.plugins.Plugin"),
        ('getattr(plugins, "Plugin", None)', "pkg.plugins.Plugin"),
        ('importlib.import_module("pkg.extra")', "pkg.extra"),
    ],
)
def test_names_read_through_literal_strings(tmp_path, read, expected):
    source = f"import importlib\nfrom pkg import plugins\ndef f():\n    return {read}\n"
    [after] = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.f": 1}, 1)
    assert after[expected] > 0


@pytest.mark.parametrize(
    "use, counted",
    [
        ('globals()["Loop"]', True),
        ('getattr(sys.modules[__name__], "Loop")', True),
        ("typing.get_type_hints(f)\ndef f(x: 'Loop'): pass", True),
        ('"Loop" "Context"', False),
        ('"Loop.x"', False),
        # The full name of a definition, as a table of plugins holds it.
        ('TABLE = {"loop": "pkg.runtime.Loop"}', True),
        ('ENTRY_POINT = "pkg.runtime:Loop"', True),
        ('"other.runtime.Loop"', False),
        ('f"Loop"', False),
    ],
)
def test_a_string_in_use_names_a_definition_of_its_module(tmp_path, use, counted):
    source = f"import sys, typing\nclass Loop:\n    pass\ndef user():\n    {use}\n"
    [after] = run_passes(tmp_path, {"pkg/runtime.py": source}, {"pkg.runtime.user": 1}, 1)
    assert (after["pkg.runtime.Loop"] > 0) is counted


@pytest.mark.parametrize(
    "read, counted",
    [
        ('hasattr(module, "register")', True),
        ('getattr(self.plugin, "register", None)', True),
        ('getattr(os, "register")', False),
        ('getattr(module, name)', False),
    ],
)
def test_a_literal_attribute_of_an_unresolved_object_counts_in_every_module(tmp_path, read, counted):
    modules = {
        "pkg/a.py": "def register():\n    pass\ndef other():\n    pass\n",
        "pkg/loader.py": f"import os\ndef load(module, self, name):\n    return {read}\n",
        "pkg/z.py": "class register:\n    pass\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.loader.load": 1}, 3)
    assert (passes[-1]["pkg.a.register"] > 0) is counted
    assert (passes[-1]["pkg.z.register"] > 0) is counted
    assert passes[-1]["pkg.a.other"] == 0


# ----- imports of modules that do something when imported ------------------------------------


EFFECTS = {
    "a call": "register('auto')\n",
    "a loop": "for name in NAMES:\n    pass\n",
    "a store into an object": "REGISTRY['x'] = 1\n",
    "a package call assigned": "from .registry import setup\n_ = setup()\n",
    "a registering decorator": "from .registry import register\n@register\ndef handler():\n    pass\n",
    "an import of a module with effects": "from . import deeper\n",
}


def effect_modules(effect):
    return {
        # Visited first: what it imports is learnt of only later in the first pass.
        "pkg/__init__.py": "from . import plugin\nimport pkg.other\n",
        "pkg/plugin.py": effect,
        "pkg/other.py": "def f():\n    pass\n",
        "pkg/deeper.py": "print('imported')\n",
        "pkg/registry.py": "def register(f):\n    return f\ndef setup():\n    pass\n",
    }


@pytest.mark.parametrize("effect", EFFECTS.values(), ids=EFFECTS.keys())
def test_an_import_of_a_module_with_effects_counts(tmp_path, effect):
    passes = run_passes(tmp_path, effect_modules(effect), {"pkg.x": 1}, 2)
    assert passes[-1]["pkg.plugin"] > 0
    # A module that only defines names is imported for them, not for effects.
    assert passes[-1]["pkg.other"] == 0


@pytest.mark.parametrize("set_before", [True, False], ids=["set before the passes", "set between passes"])
def test_an_import_of_an_unfound_module_is_an_effect(tmp_path, set_before):
    # The import fails, which the importer's importer may test (try: from . import plugin).
    paths = write_modules(tmp_path, effect_modules("import missing_a\nfrom missing_b.deep import x\n"))
    counter = ReferencesCounter({"pkg.x": 1}, {}, set())
    if set_before:
        counter.unfound_modules = {"missing_a", "missing_b.deep"}
    run_pass(counter, paths)
    if not set_before:
        counter.unfound_modules = {"missing_a", "missing_b.deep"}
    after = run_pass(counter, paths)
    assert counter.unfound_modules == {"missing_a", "missing_b.deep"}
    assert after["pkg.plugin"] > 0 and after["missing_a"] > 0 and after["missing_b.deep.x"] > 0
    assert after["pkg.other"] == 0


def test_an_import_with_effects_in_a_module_not_in_use_does_not_count(tmp_path):
    passes = run_passes(tmp_path, effect_modules(EFFECTS["a call"]), {}, 2)
    assert passes[-1].get("pkg.plugin", 0) == 0


def test_effects_reach_importers_through_cycles(tmp_path):
    modules = {
        "pkg/__init__.py": "from . import a\n",
        "pkg/a.py": "from . import b\n",
        "pkg/b.py": "from . import a\nfrom . import c\n",
        "pkg/c.py": "print('c')\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.x": 1}, 3)
    for name in ["pkg.a", "pkg.b", "pkg.c"]:
        assert passes[-1][name] > 0, name


# ----- classes created through package code ------------------------------------------------


@pytest.mark.parametrize(
    "base, registered",
    [
        ("class Plugin:\n    def __init_subclass__(cls):\n        REGISTRY.append(cls)\n", True),
        ("class Meta(type):\n    def __init__(cls, *args):\n        register(cls)\nclass Plugin(metaclass=Meta):\n    pass\n", True),
        ("class Root:\n    def __init_subclass__(cls):\n        REGISTRY.append(cls)\nclass Plugin(Root):\n    pass\n", True),
        ("class Plugin:\n    pass\n", False),
        # Hooks that store the class somewhere, or may: a call, a store into another
        # object, a global, a hook bound by an assignment, a metaclass's __prepare__.
        ("class Plugin:\n    def __init_subclass__(cls):\n        PLUGINS[cls.__name__] = cls\n", True),
        ("class Plugin:\n    def __init_subclass__(cls):\n        cls.name = name_of(cls)\n", True),
        ("class Plugin:\n    def __init_subclass__(cls):\n        global LAST\n        LAST = cls\n", True),
        ("class Plugin:\n    def __init_subclass__(cls):\n        cls.__bases__[0].last = cls\n", True),
        ("class Plugin:\n    __init_subclass__ = classmethod(register)\n", True),
        ("class Plugin:\n    @register\n    def __init_subclass__(cls):\n        pass\n", True),
        ("class Meta(type):\n    def __new__(mcs, *args):\n        made = super().__new__(mcs, *args)\n        KNOWN.append(made)\n"
         "        return made\nclass Plugin(metaclass=Meta):\n    pass\n", True),
        ("class Meta(type):\n    @classmethod\n    def __prepare__(mcs, *args):\n        return {}\nclass Plugin(metaclass=Meta):\n    pass\n", True),
        # Hooks that only set attributes of the new class register nothing.
        ("class Plugin:\n    def __init_subclass__(cls, **kw):\n        super().__init_subclass__(**kw)\n        cls.name = cls.__name__\n", False),
        ("class Plugin:\n    def __init_subclass__(cls):\n        if cls.x:\n            cls.y = 1\n        else:\n            cls.y += 2\n", False),
        ("class Meta(type):\n    pass\nclass Plugin(metaclass=Meta):\n    pass\n", False),
        ("class Meta(type):\n    def __new__(mcs, name, bases, ns):\n        made = super().__new__(mcs, name, bases, ns)\n"
         "        made.kind = name\n        return made\n    def __init__(cls, *args):\n        super().__init__(*args)\n"
         "class Plugin(metaclass=Meta):\n    pass\n", False),
    ],
)
def test_a_class_created_through_package_code_counts(tmp_path, base, registered):
    modules = {
        "pkg/a_impl.py": "from .base import Plugin\nclass Upper(Plugin):\n    pass\n",
        "pkg/base.py": base,
    }
    passes = run_passes(tmp_path, modules, {"pkg.a_impl.x": 1}, 2)
    assert (passes[-1]["pkg.a_impl.Upper"] > 0) is registered


REGISTERING_BASE = "class Plugin:\n    def __init_subclass__(cls):\n        REGISTRY.append(cls)\n"


@pytest.mark.parametrize(
    "package, subclass",
    [
        # Re-exported by the package, and read through it (before or after its definition).
        ("from .base import Plugin\n", "from pkg import api\nclass Upper(api.Plugin):\n    pass\n"),
        ("from .base import Plugin as P\n", "from pkg.api import P\nclass Upper(P):\n    pass\n"),
        ("from .base import *\n", "import pkg.api\nclass Upper(pkg.api.Plugin):\n    pass\n"),
        ("from . import base\nAlias = base.Plugin\n", "from pkg.api import Alias\nclass Upper(Alias):\n    pass\n"),
        ("from .base import Plugin\n", "from pkg import api\nclass Upper(metaclass=api.Plugin):\n    pass\n"),
    ],
)
@pytest.mark.parametrize("order", ["definition first", "definition last"])
def test_a_registering_base_is_known_through_reexports_and_aliases(tmp_path, package, subclass, order):
    modules = {"pkg/api/__init__.py": package, "pkg/a_impl.py": subclass}
    base = {"pkg/api/base.py": REGISTERING_BASE}
    modules = {**base, **modules} if order == "definition first" else {**modules, **base}
    passes = run_passes(tmp_path, modules, {"pkg.a_impl.x": 1}, 3)
    assert passes[-1]["pkg.a_impl.Upper"] > 0


@pytest.mark.parametrize("order", ["definition first", "definition last"])
def test_a_registering_base_is_known_through_a_chain_of_star_imports(tmp_path, order):
    # What one star import learnt is a top-level name of its module for the next, and
    # only top-level names pass: the nested class is no name of pkg.api.
    nested = "class Outer:\n    class Inner:\n        def __init_subclass__(cls):\n            REGISTRY.append(cls)\n"
    modules = {
        "pkg/api/__init__.py": "from .mid import *\n",
        "pkg/api/mid.py": "from .base import *\n",
        "pkg/a_impl.py": "import pkg.api\nclass Upper(pkg.api.Plugin):\n    pass\nclass Lower(pkg.api.Inner):\n    pass\n",
    }
    base = {"pkg/api/base.py": REGISTERING_BASE + nested}
    modules = {**base, **modules} if order == "definition first" else {**modules, **base}
    passes = run_passes(tmp_path, modules, {"pkg.a_impl.x": 1}, 4)
    assert passes[-1]["pkg.a_impl.Upper"] > 0
    assert passes[-1].get("pkg.a_impl.Lower", 0) == 0


def test_strings_with_lone_surrogates_make_no_keys(tmp_path):
    # A string's value may hold a lone surrogate, which no name holds and no key may
    # hold: the counts must stay readable as text.
    source = (
        '__all__ = ["ok", "\\udc80"]\n'
        'import importlib\n'
        'def f():\n'
        '    return ["\\ud800x", getattr(f, "\\udc80"), importlib.import_module("\\udc80")]\n'
    )
    [after] = run_passes(tmp_path, {"pkg/mod.py": source}, {"pkg.mod.__all__": 1, "pkg.mod.f": 1}, 1)
    assert after["pkg.mod.ok"] > 0
    assert all("\\ud" not in name.encode("unicode_escape").decode() for name in after)


def test_attributes_read_through_a_reexported_name_reach_their_module(tmp_path):
    # pkg reads functoolz._sigs.create(), where pkg.functoolz binds _sigs to pkg._signatures.
    modules = {
        "pkg/__init__.py": "from .functoolz import *\nfunctoolz._sigs.create()\n",
        "pkg/functoolz.py": "from . import _signatures as _sigs\n",
        "pkg/_signatures.py": "def create():\n    pass\ndef other():\n    pass\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.x": 1}, 2)
    assert passes[-1]["pkg._signatures.create"] > 0
    assert passes[-1]["pkg._signatures.other"] == 0


def test_attributes_of_a_name_imported_from_below_itself_settle(tmp_path):
    modules = {"pkg/__init__.py": "from .a import a\na.x\n", "pkg/a.py": "def a():\n    pass\n"}
    passes = run_passes(tmp_path, modules, {"pkg.y": 1}, 4)
    assert set(passes[-1]) == set(passes[-2])


def test_star_imports_of_the_package_from_below_it_settle(tmp_path):
    # Each test module star-imports the package that holds it: the names each makes
    # known must not be copied into the next, pass after pass.
    modules = {"pkg/__init__.py": "def f():\n    pass\n"}
    modules.update({f"pkg/tests/test_{index}.py": "from pkg import *\nf()\n" for index in range(6)})
    passes = run_passes(tmp_path, modules, {f"pkg.tests.test_{index}": 1 for index in range(6)}, 3)
    assert len(passes[-1]) < 60
    assert set(passes[-1]) == set(passes[-2])
    assert passes[-1]["pkg.f"] > 0


@pytest.mark.parametrize(
    "read, counted",
    [
        ("docs.__dict__.get(name)", True),
        ("getattr(docs, name, None)", True),
        ("[value for value in vars(docs).values()]", True),
        ("exec(source, globals(), {})", "own"),
        ('getattr(docs, "sqrt")', False),
        # The module itself found by its name in sys.modules.
        ("getattr(sys.modules[__name__], name)", "own"),
        ('sys.modules["pkg.docs"]', True),
        ("modules[__name__]", "own"),
        ('sys.modules.get("pkg.docs")', True),
        ("vars(sys.modules.get(__name__))", "own"),
        # A module used as a value: whatever is read through it is not seen.
        ("docs", True),
        ("register(docs)", True),
        ("[docs, 1]", True),
        ("pkg.docs", True),
        # Read through, compared or given to a builtin, it is not.
        ("docs.sqrt", False),
        ("docs is None", False),
        ("isinstance(docs, object)", False),
        # A builtin that keeps what it is given hands it on.
        ('setattr(name, "api", docs)', True),
    ],
)
def test_a_namespace_read_whole_counts_its_top_level_names(tmp_path, read, counted):
    modules = {
        "pkg/docs.py": "sqrt = 'Square root.'\npi = 'Pi.'\nclass C:\n    inner = 1\n",
        "pkg/user.py": (
            "import sys\nimport pkg.docs\nfrom sys import modules\nfrom pkg import docs\nmine = 1\n"
            f"def use(name, source):\n    return {read}\n"
        ),
    }
    passes = run_passes(tmp_path, modules, {"pkg.user.use": 1}, 2)
    after = passes[-1]
    docs_counted = counted is True
    assert (after["pkg.docs.pi"] > 0) is docs_counted
    assert (after["pkg.docs.C"] > 0) is docs_counted
    assert (after["pkg.user.mine"] > 0) is (counted == "own")


@pytest.mark.parametrize("read", ['vars(docs)["sqrt"]', 'docs.__dict__["sqrt"]'])
def test_a_namespace_read_by_a_literal_name_counts_that_name_only(tmp_path, read):
    modules = {
        "pkg/docs.py": "sqrt = 'Square root.'\npi = 'Pi.'\n",
        "pkg/user.py": f"from pkg import docs\ndef use():\n    return {read}\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.user.use": 1}, 2)
    assert passes[-1]["pkg.docs.sqrt"] > 0 and passes[-1]["pkg.docs.pi"] == 0


# ----- what the passes need to know ---------------------------------------------


def test_referenced_names_count_follows_the_counts(tmp_path):
    paths = write_modules(tmp_path, {"m.py": "def f():\n    pass\n\n\nf()\n\n\ndef g():\n    pass\n"})
    counter = ReferencesCounter({"m": 1, "seed": 0}, {}, set())
    assert counter.referenced_names_count == 1
    run_pass(counter, paths)
    referenced = {name for name, count in counter.references_counts.items() if count}
    assert counter.referenced_names_count == len(referenced) and "m.f" in referenced and "m.g" not in referenced
    counter.references_counts = {"a": 1, "b": 2, "c": 0}
    assert counter.referenced_names_count == 2


LATE_DEFINITION = {
    "m.py": "def late():\n    helper()\n\n\ndef helper():\n    pass\n\n\nlate()\n",
    "n.py": "def unused():\n    pass\n",
}


def test_modules_to_revisit_are_those_whose_reads_changed(tmp_path):
    # m's own call of late comes after late's definition: m read late unreferenced, so
    # only m is to be visited again; n read nothing that changed.
    paths = write_modules(tmp_path, LATE_DEFINITION)
    counter = ReferencesCounter({"m": 1}, {}, set())
    run_pass(counter, paths)
    assert counter.take_modules_to_revisit() == ["m"]
    counter.visit_module("m", paths["m.py"])
    assert counter.references_counts["m.helper"] > 0
    assert counter.take_modules_to_revisit() == []


@pytest.mark.parametrize("walks, first_visit_counts_helper", [(1, False), (2, True), (3, True)])
def test_a_visit_walks_its_module_again_while_its_own_walk_changed_it(tmp_path, walks, first_visit_counts_helper):
    paths = write_modules(tmp_path, LATE_DEFINITION)
    counter = ReferencesCounter({"m": 1}, {}, set())
    assert counter.most_walks_per_visit == 1
    counter.most_walks_per_visit = walks
    counter.visit_module("m", paths["m.py"])
    assert (counter.references_counts.get("m.helper", 0) > 0) is first_visit_counts_helper
    assert counter.take_modules_to_revisit() == ([] if first_visit_counts_helper else ["m"])


# Modules whose first walk reads a definition unreferenced that a later statement then
# references, each needing what an earlier statement imports (at the top, under a try,
# through importlib) when its definition is walked again.
WALKED_AGAIN = {
    "plain call": "def late():\n    helper()\n\n\ndef helper():\n    pass\n\n\nlate()\n",
    "an import before": (
        "from pkg.tools import tool\n\n\ndef late():\n    tool()\n    helper()\n\n\n"
        "def helper():\n    return tool.attr\n\n\nlate()\n"
    ),
    "imports under a try": (
        "try:\n    from pkg.fast import tool\nexcept ImportError:\n    from pkg.slow import tool\n\n\n"
        "def late():\n    return tool()\n\n\nlate()\n"
    ),
    "an import inside a function": (
        "def setup():\n    import pkg.local as tool\n\n\n"
        "def late():\n    import importlib\n    return importlib.import_module('pkg.plugin'), tool\n\n\n"
        "late()\nsetup()\n"
    ),
    "a class and its methods": (
        "class Late:\n    def run(self):\n        return helper()\n\n\n"
        "def helper():\n    return Other()\n\n\nclass Other:\n    pass\n\n\nLate().run()\n"
    ),
}


@pytest.mark.parametrize("source", WALKED_AGAIN.values(), ids=WALKED_AGAIN.keys())
def test_walking_again_only_what_changed_counts_as_a_walk_of_the_whole(tmp_path, source):
    """A visit's further walks take only the statements whose reads changed; a second
    visit walks every statement. Both end with the same referenced and known names."""
    paths = write_modules(tmp_path, {"m.py": source})

    def names(counter):
        counts = counter.references_counts
        return {name for name, count in counts.items() if count}, set(counts)

    walked_again = ReferencesCounter({"m": 1}, {}, set())
    walked_again.most_walks_per_visit = 8
    walked_again.visit_module("m", paths["m.py"])
    visited_again = ReferencesCounter({"m": 1}, {}, set())
    for _ in range(8):
        visited_again.visit_module("m", paths["m.py"])
    assert names(walked_again) == names(visited_again)
    assert walked_again.take_modules_to_revisit() == []
    # The call at the end read nothing that changed: walked once, its references count
    # as after a single walk, and not again (the definition walked again adds one).
    walked_once = ReferencesCounter({"m": 1}, {}, set())
    walked_once.visit_module("m", paths["m.py"])
    called = "m.late" if "late" in source else "m.Late"
    assert walked_once.references_counts[called] <= walked_again.references_counts[called]
    assert walked_again.references_counts[called] < 2 * walked_once.references_counts[called]


# Packages whose modules' reads change across visits: a definition referenced only by a
# module visited later, through an import, a star import and a re-export.
REVISITED = {
    "import": {
        "pkg/a.py": "from pkg.tools import tool\n\n\ndef api():\n    return tool()\n\n\ndef unused():\n    pass\n",
        "pkg/b.py": "from pkg.a import api\n\napi()\n",
        "pkg/tools.py": "def tool():\n    return helper()\n\n\ndef helper():\n    pass\n",
    },
    "star import and re-export": {
        "pkg/__init__.py": "from pkg.core import *\n",
        "pkg/core.py": "from pkg.impl import run, stop\n\n__all__ = ['run']\n",
        "pkg/impl.py": "def run():\n    return step()\n\n\ndef step():\n    pass\n\n\ndef stop():\n    pass\n",
        "pkg/z_main.py": "import pkg\n\npkg.run()\n",
    },
    # The class's header reads whether its base registers subclasses, which a module
    # visited later tells: the class then counts, and so does all of its body.
    "a base found registering later": {
        "pkg/b.py": (
            "from pkg.z_base import Base\n\n\nclass Plugin(Base):\n    def run(self):\n        return helper()\n\n\n"
            "def helper():\n    pass\n"
        ),
        "pkg/z_base.py": "class Base:\n    def __init_subclass__(cls, **kwargs):\n        super().__init_subclass__(**kwargs)\n",
    },
    # A method named by its full name in a string, the class itself not referenced: of
    # the class, only the method's reads change.
    "a method referenced later, its class not": {
        "pkg/b.py": (
            "class Box:\n    size = measure()\n\n    def open(self):\n        return tool()\n\n    def close(self):\n"
            "        return other()\n\n\ndef tool():\n    pass\n\n\ndef other():\n    pass\n\n\ndef measure():\n    pass\n"
        ),
        "pkg/z_main.py": "print('pkg.b.Box.open')\n",
    },
}


def settle(counter, paths):
    """Passes as the driver runs them, visiting again only what the counter lists."""
    specs = {module_spec_of(relative): path for relative, path in paths.items()}
    to_visit = sorted(specs)
    while to_visit:
        for spec in to_visit:
            counter.visit_module(spec, specs[spec])
        to_visit = counter.take_modules_to_revisit()
    counts = counter.references_counts
    return {name for name, count in counts.items() if count}, set(counts)


@pytest.mark.parametrize("modules", REVISITED.values(), ids=REVISITED.keys())
def test_partial_revisits_end_with_the_names_of_whole_visits(tmp_path, modules):
    paths = write_modules(tmp_path, modules)
    results = []
    for partial in (False, True):
        counter = ReferencesCounter({"pkg.b": 1, "pkg.z_main": 1}, {}, set())
        counter.most_walks_per_visit = 4
        counter.partial_revisits = partial
        results.append(settle(counter, paths))
    assert results[0] == results[1]


def test_a_partial_revisit_walks_only_what_changed_and_a_changed_source_whole(tmp_path):
    paths = write_modules(tmp_path, {"m.py": "def f():\n    pass\n\n\nf()\n"})
    counter = ReferencesCounter({"m": 1}, {}, set())
    assert counter.partial_revisits is False
    counter.partial_revisits = True
    # Its second walk takes the definition again, which the call below it referenced.
    counter.most_walks_per_visit = 2
    counter.visit_module("m", paths["m.py"])
    once = counter.references_counts
    assert counter.take_modules_to_revisit() == []
    # Nothing it read has changed since: visited again, it walks nothing and counts nothing.
    counter.visit_module("m", paths["m.py"])
    assert counter.references_counts == once
    # A new source is walked whole, its new statements included.
    paths["m.py"].write_text("def f():\n    g()\n\n\ndef g():\n    pass\n\n\nf()\ng()\n")
    counter.visit_module("m", paths["m.py"])
    assert counter.references_counts["m.g"] > 0 and counter.references_counts["m.f"] > once["m.f"]
    # The same text in another place is another source: a package's "__init__.py" resolves
    # its relative import in itself, and is walked whole.
    relative = "from . import x\n\nx()\n"
    places = write_modules(tmp_path, {"a/m.py": relative, "b/__init__.py": relative})
    moved = ReferencesCounter({"pkg.m": 1}, {}, set())
    moved.partial_revisits = True
    moved.visit_module("pkg.m", places["a/m.py"])
    moved.visit_module("pkg.m", places["b/__init__.py"])
    assert moved.references_counts["pkg.x"] > 0 and moved.references_counts["pkg.m.x"] > 0
    # Whole visits, as by default, count every visit again.
    whole = ReferencesCounter({"m": 1}, {}, set())
    whole.visit_module("m", paths["m.py"])
    first = whole.references_counts["m.f"]
    whole.visit_module("m", paths["m.py"])
    assert whole.references_counts["m.f"] >= 2 * first


def test_setting_the_counts_makes_every_module_one_to_revisit(tmp_path):
    paths = write_modules(tmp_path, LATE_DEFINITION)
    counter = ReferencesCounter({}, {}, set())
    run_pass(counter, paths)
    assert counter.take_modules_to_revisit() == []
    counter.references_counts = {"m": 1}
    assert counter.take_modules_to_revisit() == ["m", "n"]


def test_an_import_counts_once_its_module_is_found_to_have_effects_later_in_the_pass(tmp_path):
    # m is visited before the module it imports, which registers on import: the import
    # counts in the same pass, without visiting m again.
    paths = write_modules(
        tmp_path, {"m.py": "import z_plugin\n", "z_plugin.py": "REGISTRY = {}\nREGISTRY['x'] = 1\n"}
    )
    counter = ReferencesCounter({"m": 1}, {}, set())
    run_pass(counter, paths)
    assert counter.references_counts["z_plugin"] >= 1
    # Only z_plugin itself, referenced during its own visit, is to be visited again.
    assert counter.take_modules_to_revisit() == ["z_plugin"]


@pytest.mark.parametrize(
    "assignment",
    [
        "other = importlib.import_module(NAME)",
        "other = importlib.import_module('pkg.plugin')",
        "other = __import__(NAME)",
    ],
)
def test_an_assignment_of_a_dynamic_import_counts_in_a_module_in_use(tmp_path, assignment):
    source = f"import importlib\n\nNAME = 'pkg.' + 'plugin'\n{assignment}\n"
    [counts] = run_passes(tmp_path, {"pkg/m.py": source}, {"pkg.m": 1}, 1)
    assert counts["pkg.m.other"] > 0
    [counts] = run_passes(tmp_path / "unused", {"pkg/m.py": source}, {}, 1)
    assert counts.get("pkg.m.other", 0) == 0


# ----- reading ahead -------------------------------------------------------------------------------

READ_AHEAD_PACKAGE = {
    "pkg/__init__.py": "from .a import helper\nfrom .b import *\n",
    "pkg/a.py": "def helper():\n    return inner()\n\ndef inner():\n    pass\n\ndef unused():\n    pass\n",
    "pkg/b.py": "__all__ = ['g']\nfrom .a import inner as g\n",
    "__main__.py": "import pkg\npkg.helper()\npkg.g()\n",
}

# Names that resolve differently by where they are asked about: a method's decorator
# within the method's scope and before it (as the counter asks when the method is in
# use), a class's bases and decorators likewise, imports made inside definitions.
NAMES_BY_PLACE_PACKAGE = {
    "pkg/__init__.py": "from .c import C, make\n",
    "pkg/c.py": (
        "from .base import Base, register\n"
        "def deco(f):\n    return f\n"
        "@register\n"
        "class C(Base):\n"
        "    def deco(f):\n        return f\n"
        "    @deco\n"
        "    def method(self):\n        from .base import helper\n        return helper()\n"
        "    class Inner(deco, Base):\n        pass\n"
        "def make():\n    return [C().method() for _ in range(2)]\n"
    ),
    "pkg/base.py": (
        "class Base:\n    pass\n"
        "def register(cls):\n    return cls\n"
        "def helper():\n    return 1\n"
        "def unused():\n    pass\n"
    ),
    "__main__.py": "import pkg\npkg.make()\n",
}


def counts_after_passes(paths, order_read_ahead, module_specs=None):
    """The counts after three passes over `paths` in order, each pass reading ahead the
    paths that `order_read_ahead` gives (None: no reading ahead), with the names of their
    nodes too when `module_specs` gives a spec for each path read ahead."""
    counter = ReferencesCounter({}, {}, set())
    counter.most_walks_per_visit = 4
    counter.partial_revisits = True
    for _ in range(3):
        counter.reset_counter()
        if order_read_ahead is not None:
            ahead = order_read_ahead(list(paths.values()))
            if module_specs is None:
                counter.read_ahead(ahead)
            else:
                counter.read_ahead_modules([(module_specs(path), path) for path in ahead])
        for relative, path in paths.items():
            counter.visit_module(module_spec_of(relative), path)
    return counter.references_counts


@pytest.mark.parametrize("package", [READ_AHEAD_PACKAGE, NAMES_BY_PLACE_PACKAGE], ids=["re-exports", "names by place"])
# Names found under another spec resolve differently: the visits must find their own.
@pytest.mark.parametrize("spec_prefix", ["", "other."], ids=["own specs", "other specs"])
def test_names_found_ahead_change_no_count(tmp_path, package, spec_prefix):
    paths = write_modules(tmp_path, package)

    def spec_of(path):
        return spec_prefix + module_spec_of(path.relative_to(tmp_path).as_posix())

    expected = counts_after_passes(paths, None)
    assert expected["pkg.base.helper"] > 0 if "pkg/base.py" in package else expected["pkg.a.inner"] > 0
    assert counts_after_passes(paths, lambda paths: paths, spec_of) == expected
    assert counts_after_passes(paths, lambda paths: paths[::-1], spec_of) == expected


def test_names_found_ahead_take_pairs_of_spec_and_path(tmp_path):
    counter = ReferencesCounter({}, {}, set())
    with pytest.raises(TypeError):
        counter.read_ahead_modules([tmp_path / "a.py"])
    with pytest.raises(ValueError):
        counter.read_ahead_modules([("a", tmp_path / "a.py", 1)])
    with pytest.raises(TypeError):
        counter.read_ahead_modules(("a", tmp_path / "a.py"))


@pytest.mark.parametrize(
    "order_read_ahead",
    [
        lambda paths: paths,
        lambda paths: [str(path) for path in paths],
        lambda paths: paths[::-1],
        lambda paths: paths[:2],
        lambda paths: paths[:2] + [paths[0]] + paths[2:],
        lambda paths: [],
    ],
    ids=["in order", "as strings", "reversed", "fewer", "one repeated", "none"],
)
def test_reading_ahead_changes_no_count(tmp_path, order_read_ahead):
    paths = write_modules(tmp_path, READ_AHEAD_PACKAGE)
    expected = counts_after_passes(paths, None)
    assert expected["pkg.a.inner"] > 0 and expected["pkg.a.unused"] == 0
    assert counts_after_passes(paths, order_read_ahead) == expected


def test_reading_ahead_leaves_other_encodings_to_the_visit(tmp_path):
    paths = write_modules(tmp_path, {"pkg/__init__.py": "from .a import f\n", "__main__.py": "import pkg\npkg.f()\n"})
    latin1 = tmp_path / "pkg" / "a.py"
    latin1.write_bytes("# -*- coding: latin-1 -*-\ndef f():\n    return g('é')\ndef g(x):\n    pass\n".encode("latin-1"))
    paths = {"pkg/a.py": latin1, **paths}
    assert counts_after_passes(paths, lambda paths: paths) == counts_after_passes(paths, None)
    assert counts_after_passes(paths, None)["pkg.a.g"] > 0


def test_reading_ahead_reports_the_same_failures(tmp_path):
    paths = write_modules(tmp_path, {"ok.py": "x = 1\n", "broken.py": "def (:\n"})
    missing = tmp_path / "missing.py"
    counter = ReferencesCounter({}, {}, set())
    counter.read_ahead([missing, paths["broken.py"], paths["ok.py"]])
    with pytest.raises(FileNotFoundError):
        counter.visit_module("missing", missing)
    error = fatal_error_of(lambda: counter.visit_module("broken", paths["broken.py"]))
    assert str(error).startswith("unexpected error where success was required: ")
    counter.visit_module("ok", paths["ok.py"])
    assert counter.references_counts == {"ok.x": 0}


def test_reading_ahead_takes_a_list_of_paths(tmp_path):
    counter = ReferencesCounter({}, {}, set())
    with pytest.raises(TypeError):
        counter.read_ahead((tmp_path / "a.py",))
    with pytest.raises(TypeError):
        counter.read_ahead([1])


@pytest.mark.parametrize(
    "loader, counted",
    [
        # The lazy form of `from . import fast`: its names are reached by attribute chains.
        ("def __getattr__(name):\n    module = importlib.import_module('pkg.fast')\n    return module\n", False),
        ("def load(name):\n    module = importlib.import_module('pkg.fast')\n    return module\n", True),
    ],
)
def test_a_module_returned_by_a_module_getattr_is_not_read_whole(tmp_path, loader, counted):
    modules = {"pkg/lazy.py": "import importlib\n" + loader, "pkg/fast.py": "def speed():\n    pass\n"}
    counts = {"pkg.lazy.__getattr__": 1, "pkg.lazy.load": 1, "pkg.fast.speed": 0}
    passes = run_passes(tmp_path, modules, counts, 2)
    assert (passes[-1]["pkg.fast.speed"] > 0) is counted


@pytest.mark.parametrize("importer_counts, kept", [({"pkg.user.x": 1}, True), ({}, False)])
@pytest.mark.parametrize("module", ["math", "os.path", "pkg.native"])
def test_a_star_import_of_a_module_whose_names_are_not_known_counts_the_module(
    tmp_path, module, importer_counts, kept
):
    [after] = run_passes(tmp_path, {"pkg/user.py": f"from {module} import *\n"}, importer_counts, 1)
    assert (after.get(module, 0) > 0) is kept


@pytest.mark.parametrize(
    "make, counted",
    [
        ("src = 'conf.flag = ' + value\n    exec(src, {}, {})", True),
        ("return eval(f'conf.flag or {value}')", True),
        ("return eval (f'conf.flag or {value}')", True),
        # Not the builtins: a method, a word inside another.
        ("return re.compile('conf.flag' + value), evaluate(value)", False),
        ("return compile(value + 'conf.flag', '<x>', 'eval')", True),
        # Source given as a literal: its own names count.
        ("return eval('conf.flag')", True),
        # A module that runs no source: its strings are text.
        ("return 'conf.flag = ' + value", False),
    ],
)
def test_dotted_names_in_strings_count_in_a_module_that_runs_source(tmp_path, make, counted):
    modules = {
        "pkg/gen.py": f"from pkg import conf\ndef make(value):\n    {make}\ndef unused():\n    return 'conf.other'\n",
        "pkg/conf.py": "flag = 1\nother = 2\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.gen.make": 1}, 2)
    assert (passes[-1].get("pkg.conf.flag", 0) > 0) is counted
    # Only strings in code in use count.
    assert passes[-1].get("pkg.conf.other", 0) == 0


def test_names_are_those_python_reads_after_normalisation(tmp_path):
    # Every non-ASCII identifier character that normalisation changes, at the start of a
    # name where it may start one and inside one: the names CPython's own parser gives
    # the definitions are the names keyed.
    names = []
    for code_point in range(0x80, sys.maxunicode + 1):
        character = chr(code_point)
        if 0xD800 <= code_point <= 0xDFFF or unicodedata.normalize("NFKC", character) == character:
            continue
        if character.isidentifier():
            names.append(character + "_s")
        if ("a" + character).isidentifier():
            names.append("a" + character + "\u0301b")
    source = "".join(f"def {name}():\n    pass\n" for name in names)
    expected = {node.name for node in ast.parse(source).body}
    [after] = run_passes(tmp_path, {"pkg/m.py": source}, {}, 1)
    assert {key.removeprefix("pkg.m.") for key in after if key.startswith("pkg.m.")} == expected


@pytest.mark.parametrize(
    "getter, counted",
    [
        ('operator.attrgetter("gamma")', True),
        ('attrgetter("other", "x.gamma")', True),
        ('operator.methodcaller("gamma", 1)', True),
        ('operator.methodcaller("other", "gamma")', False),
        ('mylib.attrgetter("gamma")', False),
    ],
)
def test_an_attribute_getter_reads_its_names_of_every_module_and_class(tmp_path, getter, counted):
    modules = {
        "pkg/user.py": f"import operator\nimport mylib\nfrom operator import attrgetter\ndef use():\n    return {getter}\n",
        "pkg/tools.py": "def gamma():\n    pass\ndef delta():\n    pass\nclass C:\n    def gamma(self):\n        pass\n",
    }
    passes = run_passes(tmp_path, modules, {"pkg.user.use": 1}, 2)
    after = passes[-1]
    assert (after["pkg.tools.gamma"] > 0) is counted
    assert (after["pkg.tools.C.gamma"] > 0) is counted
    assert after["pkg.tools.delta"] == 0
