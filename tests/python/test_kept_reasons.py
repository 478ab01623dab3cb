"""The first reason the counter notes for each name it finds referenced
(`ReferencesCounter.kept_reasons`), and the chains that ``--why`` and ``vorn why`` print
from them."""

import json
import pathlib
import subprocess
import sys
import textwrap
from contextlib import nullcontext

import pytest

from _vorn_rs import ReferencesCounter

from vorn.cli import main

# Each case: the modules (path: source), the counts the run starts with, the modules
# counted whole, the aliases; the name asked about, and its reason: the file, line and
# rule of its first reference and the definition holding it (None at module level).
RULE_CASES = [
    ("name read", {"pkg/mod.py": "def f():\n    return g\n\ndef g(): pass\n"}, {"pkg.mod.f": 1}, (), {},
     "pkg.mod.g", ("pkg/mod.py", 2, "name read", "pkg.mod.f")),
    ("call", {"pkg/mod.py": "def f():\n    g()\n\ndef g(): pass\n"}, {"pkg.mod.f": 1}, (), {},
     "pkg.mod.g", ("pkg/mod.py", 2, "call", "pkg.mod.f")),
    ("attribute chain", {"pkg/mod.py": "import os\n\ndef f():\n    return os.path\n"}, {"pkg.mod.f": 1}, (), {},
     "os.path", ("pkg/mod.py", 4, "attribute chain", "pkg.mod.f")),
    ("import", {"pkg/mod.py": "def f():\n    import json\n"}, {"pkg.mod.f": 1}, (), {},
     "json", ("pkg/mod.py", 2, "import", "pkg.mod.f")),
    ("inside kept code", {"pkg/mod.py": "def f():\n    def inner(): pass\n"}, {"pkg.mod.f": 1}, (), {},
     "pkg.mod.f.inner", ("pkg/mod.py", 2, "inside kept code", "pkg.mod.f")),
    ("module-level call", {"pkg/mod.py": "def base(): return object\n\nclass C(base()): pass\n"}, {"pkg.mod": 1}, (), {},
     "pkg.mod.base", ("pkg/mod.py", 3, "module-level call", None)),
    ("unsafe decorator", {"pkg/mod.py": "def deco(f): return f\n\n@deco\ndef h(): pass\n"}, {"pkg.mod": 1}, (), {},
     "pkg.mod.h", ("pkg/mod.py", 4, "unsafe decorator", None)),
    ("module hook", {"pkg/mod.py": "def __getattr__(name): pass\n"}, {"pkg.mod": 1}, (), {},
     "pkg.mod.__getattr__", ("pkg/mod.py", 1, "module __getattr__ or __dir__", None)),
    ("registering base",
     {"pkg/mod.py": "PLUGINS = []\nclass Base:\n    def __init_subclass__(cls, **kw): PLUGINS.append(cls)\n\nclass Plugin(Base): pass\n"},
     {"pkg.mod": 1}, (), {}, "pkg.mod.Plugin", ("pkg/mod.py", 5, "registering base", None)),
    ("other name of a kept statement", {"pkg/mod.py": "a = b = 1\n"}, {"pkg.mod.a": 1}, (), {},
     "pkg.mod.b", ("pkg/mod.py", 1, "other name of a kept statement", None)),
    ("store into an object", {"pkg/mod.py": "class Config: pass\nConfig.debug = True\n"}, {"pkg.mod": 1}, (), {},
     "pkg.mod.Config", ("pkg/mod.py", 2, "store into an object", None)),
    ("package call result", {"pkg/mod.py": "def setup(): pass\nx = setup()\n"}, {"pkg.mod": 1}, (), {},
     "pkg.mod.x", ("pkg/mod.py", 2, "package call result", None)),
    ("future import", {"pkg/mod.py": "from __future__ import annotations\n"}, {}, (), {},
     "__future__.annotations", ("pkg/mod.py", 1, "future import", None)),
    ("listed in __all__", {"pkg/mod.py": "__all__ = ['f']\n\ndef f(): pass\n"}, {"pkg.mod.__all__": 1}, (), {},
     "pkg.mod.f", ("pkg/mod.py", 1, "listed in __all__", None)),
    ("re-export", {"pkg/api.py": "from pkg.impl import run\n", "pkg/impl.py": "def run(): pass\n"},
     {"pkg.api.run": 1}, (), {}, "pkg.impl.run", ("pkg/api.py", 1, "re-export", None)),
    ("star import", {"pkg/a.py": "def x(): pass\n", "pkg/b.py": "from pkg.a import *\n"},
     {"pkg.b.x": 1}, (), {}, "pkg.a.x", ("pkg/b.py", 1, "star import", None)),
    ("import with effects", {"pkg/eff.py": "print('loaded')\n", "pkg/mod.py": "import pkg.eff\n"},
     {"pkg.mod": 1}, (), {}, "pkg.eff", ("pkg/mod.py", 1, "import with effects", None)),
    # The effects found after the import was met: the reference has no place of its own.
    ("import with effects found later", {"pkg/mod.py": "import pkg.eff\n", "pkg/eff.py": "print('loaded')\n"},
     {"pkg.mod": 1}, (), {}, "pkg.eff", (None, None, "import with effects", None)),
    ("string naming a definition", {"pkg/mod.py": "def f():\n    return 'g'\n\ndef g(): pass\n"}, {"pkg.mod.f": 1}, (), {},
     "pkg.mod.g", ("pkg/mod.py", 2, "string naming a definition", "pkg.mod.f")),
    ("dotted string", {"pkg/mod.py": "def f():\n    return 'pkg.other.thing'\n", "pkg/other.py": "def thing(): pass\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.other.thing", ("pkg/mod.py", 2, "dotted string", "pkg.mod.f")),
    ("getattr literal", {"pkg/mod.py": "import pkg.other as o\n\ndef f():\n    return getattr(o, 'thing')\n",
                         "pkg/other.py": "def thing(): pass\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.other.thing", ("pkg/mod.py", 4, "getattr literal", "pkg.mod.f")),
    ("namespace read", {"pkg/mod.py": "def f():\n    return globals()\n\ndef g(): pass\n"}, {"pkg.mod.f": 1}, (), {},
     "pkg.mod.g", ("pkg/mod.py", 2, "namespace read", "pkg.mod.f")),
    ("sys.modules lookup", {"pkg/mod.py": "import sys\n\ndef f():\n    return sys.modules[__name__]\n\ndef g(): pass\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.mod.g", ("pkg/mod.py", 4, "sys.modules lookup", "pkg.mod.f")),
    ("dynamic import", {"pkg/mod.py": "import importlib\n\ndef f():\n    importlib.import_module('pkg.other')\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.other", ("pkg/mod.py", 4, "dynamic import", "pkg.mod.f")),
    ("module used as a value", {"pkg/mod.py": "from pkg import other\n\ndef f():\n    return other\n",
                                "pkg/other.py": "def thing(): pass\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.other.thing", ("pkg/mod.py", 4, "module used as a value", "pkg.mod.f")),
    ("module kept whole", {"pkg/app.py": "import pkg.mod\npkg.mod.g()\n", "pkg/mod.py": "def g(): pass\n"},
     {}, ("pkg/app.py",), {}, "pkg.mod.g", ("pkg/app.py", 2, "module kept whole", None)),
    ("name in run source text", {"pkg/mod.py": "def f():\n    exec('g()')\n\ndef g(): pass\n"}, {"pkg.mod.f": 1}, (), {},
     "pkg.mod.g", ("pkg/mod.py", 2, "name in run source text", "pkg.mod.f")),
    ("attrgetter", {"pkg/mod.py": "import operator\n\ndef f():\n    return operator.attrgetter('thing')\n",
                    "pkg/other.py": "def thing(): pass\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.other.thing", ("pkg/mod.py", 4, "attrgetter", "pkg.mod.f")),
    ("attribute of a dynamic import",
     {"pkg/mod.py": "import importlib\n\ndef f():\n    return importlib.import_module('pkg.other').thing\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.other.thing", ("pkg/mod.py", 4, "attribute of a dynamic import", "pkg.mod.f")),
    ("attribute of every module", {"pkg/mod.py": "def f(m):\n    return getattr(m, 'thing')\n",
                                   "pkg/other.py": "def thing(): pass\n"},
     {"pkg.mod.f": 1}, (), {}, "pkg.other.thing", ("pkg/other.py", 1, "attribute of every module", None)),
    ("import alias", {"pkg/mod.py": "def f():\n    g()\n"}, {"pkg.mod.f": 1}, (), {"pkg.mod.f.g": "pkg.vendored.g"},
     "pkg.vendored.g", ("pkg/mod.py", 2, "import alias", "pkg.mod.f")),
]


def write_modules(root, modules):
    paths = {}
    for relative, source in modules.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(source, encoding="utf-8")
        paths[relative] = path
    return paths


def count_until_settled(root, modules, counts, whole=(), aliases=None, read_ahead=False, notes=True):
    """A counter with notes_kept_reasons after passes over the modules until the
    referenced names settle."""
    paths = write_modules(root, modules)
    counter = ReferencesCounter(counts, aliases or {}, set())
    counter.notes_kept_reasons = notes
    specs = [(str(pathlib.PurePosixPath(relative).with_suffix("")).replace("/", "."), path) for relative, path in paths.items()]
    if read_ahead:
        counter.read_ahead_modules(specs)
    referenced = None
    for _ in range(10):
        counter.reset_counter()
        for (spec, path), relative in zip(specs, paths):
            (counter.visit_whole_module if relative in whole else counter.visit_module)(spec, path)
        if counter.referenced_names_count == referenced:
            break
        referenced = counter.referenced_names_count
    return counter


@pytest.mark.parametrize("title, modules, counts, whole, aliases, name, expected", RULE_CASES, ids=[case[0] for case in RULE_CASES])
def test_each_rule_notes_its_name(tmp_path, title, modules, counts, whole, aliases, name, expected):
    counter = count_until_settled(tmp_path, modules, counts, whole, aliases)
    reason = counter.reason_kept(name)
    assert reason is not None, counter.kept_reasons()
    module, path, line, rule, enclosing = reason
    relative = None if path is None else pathlib.Path(path).relative_to(tmp_path).as_posix()
    assert (relative, line, rule, enclosing) == expected
    assert module == (None if relative is None else relative.removesuffix(".py").replace("/", "."))
    # Noting changes no count, and every name the counter raised from 0 has its reason.
    without_notes = count_until_settled(tmp_path / "again", modules, counts, whole, aliases, notes=False)
    assert without_notes.references_counts == counter.references_counts
    assert without_notes.kept_reasons() == {}
    raised = {name for name, count in counter.references_counts.items() if count and not counts.get(name)}
    assert set(counter.kept_reasons()) == raised


def test_assigned_counts_keep_the_reasons_of_the_names_still_referenced(tmp_path):
    counter = count_until_settled(tmp_path, {"pkg/mod.py": "def f():\n    g()\n    h()\n"}, {"pkg.mod.f": 1})
    g_reason = counter.reason_kept("pkg.mod.f.g")
    assert g_reason is not None and counter.reason_kept("pkg.mod.f.h") is not None
    counter.references_counts = {"pkg.mod.f": 1, "pkg.mod.f.g": 3, "pkg.mod.f.h": 0}
    assert counter.reason_kept("pkg.mod.f.g") == g_reason
    assert counter.reason_kept("pkg.mod.f.h") is None
    assert list(counter.kept_reasons()) == ["pkg.mod.f.g"]


# Counted twice, in processes of their own (the core's hashes are seeded per process),
# with and without the workers that parse and find names ahead: the same reasons.
DETERMINISM_SCRIPT = textwrap.dedent(
    """
    import json, pathlib, sys, sysconfig
    from _vorn_rs import ReferencesCounter
    lib = pathlib.Path(sysconfig.get_paths()["stdlib"])
    modules = []
    for package in ("json", "email", "logging", "importlib"):
        for path in sorted((lib / package).rglob("*.py")):
            parts = list(path.relative_to(lib).with_suffix("").parts)
            if parts[-1] == "__init__":
                parts.pop()
            modules.append((".".join(parts), str(path)))
    counter = ReferencesCounter({spec: 1 for spec, _ in modules[::7]}, {}, set())
    counter.notes_kept_reasons = True
    counter.most_walks_per_visit = 3
    counter.partial_revisits = True
    if sys.argv[1] == "ahead":
        counter.read_ahead_modules(modules)
    for _ in range(6):
        counter.reset_counter()
        if sys.argv[1] == "ahead":
            counter.read_ahead([path for _, path in modules])
        for spec, path in modules:
            counter.visit_module(spec, path)
    print(json.dumps(list(counter.kept_reasons().items())))
    """
)


def test_reasons_are_the_same_whatever_the_hashes_and_threads():
    runs = [
        json.loads(subprocess.run([sys.executable, "-c", DETERMINISM_SCRIPT, how], capture_output=True, text=True, check=True).stdout)
        for how in ("ahead", "ahead", "in_turn")
    ]
    assert len(runs[0]) > 1000
    # The same names, noted in the same order, with the same reasons.
    assert runs[0] == runs[1] == runs[2]


# A program whose chain goes through a method, the function calling it and the import of
# the entry module.
CHAIN_TREE = {
    "app.py": "from pkg.mod import run\n\nrun()\n",
    "pkg/__init__.py": "",
    "pkg/mod.py": textwrap.dedent(
        """\
        import os


        def helper():
            return os.getcwd()


        class Base:
            def method(self):
                return helper()


        def unused():
            pass


        def run():
            return Base().method()
        """
    ),
}

CHAIN = """\
why pkg.mod.helper is kept:
  pkg.mod.helper is kept because of pkg/mod.py:10 (call): return helper()
    in pkg.mod.Base.method
  pkg.mod.Base.method is kept because of pkg/mod.py:18 (call): return Base().method()
    in pkg.mod.run
  pkg.mod.run is kept because of app.py:1 (import): from pkg.mod import run
    in app
  app is an entry module
"""


@pytest.fixture
def chain_tree(tmp_path):
    root = tmp_path / "input"
    write_modules(root, CHAIN_TREE)
    return root


def test_why_prints_the_chain_after_the_report(chain_tree, tmp_path, capsys):
    report = tmp_path / "report.json"
    code = main(["shake", str(chain_tree), "app", "-o", str(tmp_path / "out"), "--why", "pkg.mod:helper",
                 "--why", "pkg.mod.unused", "--why", "pkg.nowhere.thing", "--report", str(report)])
    assert code == 0
    out = capsys.readouterr().out
    assert out.endswith(CHAIN + "pkg.mod.unused is not kept\n")
    assert "warning: --why 'pkg.nowhere.thing' names nothing the run finds" in out
    document = json.loads(report.read_text())
    assert [(item["name"], item["state"]) for item in document["why"]] == [
        ("pkg.mod.helper", "kept"), ("pkg.mod.unused", "not_kept"), ("pkg.nowhere.thing", "unknown")
    ]
    assert document["why"][0]["chain"][0] == {
        "name": "pkg.mod.helper", "path": "pkg/mod.py", "line": 10, "rule": "call", "source": "return helper()",
        "in": "pkg.mod.Base.method",
    }
    assert {"option": "--why", "name": "pkg.nowhere.thing"} in document["warnings"]
    assert "kept" not in document
    # The run shook as it does without --why.
    assert "def unused" not in (tmp_path / "out/pkg/mod.py").read_text()


def test_why_all_lists_every_definition_kept_with_its_first_reason(chain_tree, tmp_path):
    from test_command_line import read_report

    report = tmp_path / "report.json"
    assert main(["shake", str(chain_tree), "app", "--dry-run", "-q", "--keep", "pkg.mod.unused", "--why-all",
                 "--report", str(report)]) == 0
    # The definitions of the modules rewritten (app.py, an entry module, stays as it is).
    assert read_report(report)["kept"] == [
        {"name": "pkg.mod.Base", "path": "pkg/mod.py", "line": 18, "rule": "call"},
        {"name": "pkg.mod.Base.method", "path": "pkg/mod.py", "line": 18, "rule": "call"},
        {"name": "pkg.mod.helper", "path": "pkg/mod.py", "line": 10, "rule": "call"},
        {"name": "pkg.mod.run", "path": "app.py", "line": 1, "rule": "import"},
        {"name": "pkg.mod.unused", "path": None, "line": None, "rule": "kept by --keep"},
    ]
    assert "why" not in read_report(report)


def test_vorn_why_only_counts_and_writes_nothing(chain_tree, tmp_path, capsys):
    before = sorted(path for path in tmp_path.rglob("*"))
    assert main(["why", str(chain_tree), "app", "pkg.mod:helper"]) == 0
    captured = capsys.readouterr()
    assert captured.out == CHAIN
    assert sorted(path for path in tmp_path.rglob("*")) == before
    assert main(["why", str(chain_tree), "app", "pkg.mod.unused"]) == 0
    assert capsys.readouterr().out == "pkg.mod.unused is not kept\n"


def test_vorn_why_refuses_names_it_cannot_explain(chain_tree, capsys):
    assert main(["why", str(chain_tree), "app", "pkg.nowhere.thing"]) == 2
    assert "vorn: 'pkg.nowhere.thing' names nothing the run finds" in capsys.readouterr().err
    with pytest.raises(SystemExit) as stopped:
        main(["why", str(chain_tree)])
    assert stopped.value.code == 2
    assert "the name to explain is missing" in capsys.readouterr().err


def test_a_chain_ends_at_a_rule_that_needs_no_use(tmp_path, capsys):
    root = tmp_path / "input"
    write_modules(root, {
        "app.py": "import pkg.mod\n",
        "pkg/__init__.py": "",
        "pkg/mod.py": "def deco(f):\n    return f\n\n\n@deco\ndef hook():\n    return helper()\n\n\ndef helper():\n    pass\n",
    })
    assert main(["why", str(root), "app", "pkg.mod.helper"]) == 0
    assert capsys.readouterr().out == (
        "why pkg.mod.helper is kept:\n"
        "  pkg.mod.helper is kept because of pkg/mod.py:7 (call): return helper()\n"
        "    in pkg.mod.hook\n"
        "  pkg.mod.hook is kept because of pkg/mod.py:6 (unsafe decorator): def hook():\n"
        "  pkg.mod.hook has a decorator not listed as safe (--safe-decorator)\n"
    )


def test_vorn_why_takes_the_entries_from_the_configuration(chain_tree, tmp_path, monkeypatch, capsys):
    (tmp_path / "pyproject.toml").write_text('[tool.vorn]\nentries = ["app"]\n')
    monkeypatch.chdir(tmp_path)
    assert main(["why", "input", "pkg.mod.helper"]) == 0
    assert capsys.readouterr().out == CHAIN
