"""--drop-unreached: the package's ".py" modules that nothing reaches are deleted, with
their stubs and the folders left empty; everything else stays. Run through
`vorn.driver.shake` with the real core."""

import importlib.machinery
from pathlib import Path

import pytest

from vorn.driver import ShakeOptions, shake
from vorn.strip_options import PARTS

FILES = {
    "app.py": "import pkg.used\n\nprint(pkg.used.VALUE)\n",
    "helper_outside.py": "",  # not of the package: never dropped
    "other/__init__.py": "",
    "pkg/__init__.py": "",
    "pkg/py.typed": "",
    "pkg/used.py": "VALUE = 1\n",
    "pkg/used.pyi": "VALUE: int\n",
    "pkg/gone.py": "def f():\n    return 1\n",
    "pkg/gone.pyi": "def f() -> int: ...\n",
    "pkg/fast.cpython-313-x86_64-linux-gnu.so": "not really a binary",
    "pkg/sub/__init__.py": "",
    "pkg/sub/deeper/__init__.py": "",
    "pkg/sub/deeper/gone_too.py": "",
    "pkg/resources/__init__.py": "",
    "pkg/resources/template.txt": "data",
    "pkg/resources/unused.py": "",
}

DROPPED = [
    "pkg/gone.py",
    "pkg/gone.pyi",
    "pkg/resources/unused.py",
    "pkg/sub/__init__.py",
    "pkg/sub/deeper/__init__.py",
    "pkg/sub/deeper/gone_too.py",
]


@pytest.fixture
def input_root(tmp_path):
    root = tmp_path / "input"
    for relative, text in FILES.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def files(root):
    return sorted(str(path.relative_to(root)) for path in root.rglob("*") if path.is_file())


def test_unreached_modules_their_stubs_and_emptied_folders_are_dropped(input_root, tmp_path):
    output_root = tmp_path / "out"
    report = shake(
        ShakeOptions(input_root=input_root, entry_modules=["app"], package="pkg", output_root=output_root, drop_unreached=True)
    )
    assert files(output_root) == sorted(set(FILES) - set(DROPPED))
    assert [str(path.relative_to(output_root)) for path in report.files_dropped] == DROPPED
    assert report.folders_dropped == [output_root / "pkg/sub", output_root / "pkg/sub/deeper"]
    assert report.bytes_dropped == report.bytes_not_reached == sum(len(FILES[name]) for name in DROPPED)


def test_without_the_option_nothing_is_dropped_and_the_saving_is_reported(input_root, tmp_path):
    output_root = tmp_path / "out"
    report = shake(ShakeOptions(input_root=input_root, entry_modules=["app"], package="pkg", output_root=output_root))
    assert files(output_root) == sorted(FILES)
    assert report.files_dropped == [] and report.bytes_dropped == 0
    assert report.bytes_not_reached == sum(len(FILES[name]) for name in DROPPED)


def test_in_place_only_the_package_loses_files(input_root):
    shake(ShakeOptions(input_root=input_root, entry_modules=["app"], package="pkg", in_place=True, drop_unreached=True))
    assert files(input_root) == sorted(set(FILES) - set(DROPPED))
    assert Path(input_root / "helper_outside.py").exists() and Path(input_root / "other/__init__.py").exists()


def test_the_text_report_gives_the_saving_and_the_unresolved_imports(input_root, tmp_path, capsys):
    from vorn.cli import main

    (input_root / "pkg/used.py").write_text("import importlib\n\nVALUE = 1\nloaded = importlib.import_module(NAME)\n")
    assert main(["shake", str(input_root), "app", "--package", "pkg", "-o", str(tmp_path / "out")]) == 0
    text = capsys.readouterr().out
    saving = sum(len(FILES[name]) for name in DROPPED)
    assert f"\n  --drop-unreached would save {saving} B\n" in text
    assert "1 import by a computed name with no literal package part, not followed" in text
    assert "\n    pkg/used.py:4: importlib.import_module(NAME)\n" in text

    arguments = ["shake", str(input_root), "app", "--package", "pkg", "-o", str(tmp_path / "out2"), "--drop-unreached"]
    assert main(arguments) == 0
    text = capsys.readouterr().out
    assert f"\n  {len(DROPPED)} files not reached, dropped ({saving} B); --verbose lists them\n" in text
    assert "would save" not in text
    assert main([*arguments[:-2], str(tmp_path / "out3"), "--drop-unreached", "--verbose"]) == 0
    text = capsys.readouterr().out
    assert f"\n  {len(DROPPED)} files not reached, dropped ({saving} B):\n" in text
    assert "\n    pkg/sub/deeper/gone_too.py\n" in text
    assert "\n  2 empty folders dropped:\n    pkg/sub\n    pkg/sub/deeper\n" in text


def test_the_json_report_gives_the_states_of_the_collection_and_of_dropping(input_root, tmp_path):
    """Modules loaded by a computed name are left as they are (kept whole), dropped files
    and folders, the saving, the modules named in strings and the unresolved imports:
    all in the document, which follows its schema."""
    import json

    from test_command_line import read_report
    from vorn.cli import main

    (input_root / "pkg/used.py").write_text(
        "import importlib\n\nVALUE = 1\nTABLE = ['pkg.named']\n"
        "plugin = importlib.import_module(f'pkg.plugins.{VALUE}')\nloaded = importlib.import_module(NAME)\n"
    )
    extra = {"pkg/named.py": "X = 1\n", "pkg/plugins/__init__.py": "", "pkg/plugins/one.py": "def one():\n    pass\n"}
    for relative, text in extra.items():
        (input_root / relative).parent.mkdir(exist_ok=True)
        (input_root / relative).write_text(text)
    arguments = ["shake", str(input_root), "app", "--package", "pkg", "-q"]
    assert main([*arguments, "-o", str(tmp_path / "out"), "--report", str(tmp_path / "plain.json")]) == 0
    plain = read_report(tmp_path / "plain.json")
    saving = sum(len(FILES[name]) for name in DROPPED)
    assert (plain["bytes_not_reached"], plain["bytes_dropped"], plain["folders_dropped"]) == (saving, 0, [])
    assert plain["string_modules_added"] == 1 and plain["traced_modules"] == []
    assert plain["unresolved_imports"] == [{"path": "pkg/used.py", "line": 6, "expression": "importlib.import_module(NAME)"}]
    whole = {file["path"] for file in plain["files"] if file["reason"] == "loaded_by_computed_name"}
    # The package above the plugins is reached as a parent package, and shaken.
    assert whole == {"pkg/named.py", "pkg/plugins/one.py"}
    for file in plain["files"]:
        if file["path"] in whole:
            assert file["state"] == "left_as_is"
            assert file["bytes_before"] == file["bytes_after"] == len(extra[file["path"]])
    # The files not reached, each with its size.
    not_reached = {file["path"]: (file["bytes_before"], file["bytes_after"]) for file in plain["files"] if file["state"] == "not_reached"}
    assert sorted(not_reached) == sorted([name for name in DROPPED if name.endswith(".py")] + ["pkg/resources/__init__.py"])
    assert not_reached == {path: (len(FILES[path]), len(FILES[path])) for path in not_reached}

    assert main([*arguments, "-o", str(tmp_path / "out2"), "--drop-unreached", "--report", str(tmp_path / "drop.json")]) == 0
    dropped = read_report(tmp_path / "drop.json")
    states = {file["path"]: file["state"] for file in dropped["files"]}
    assert sorted(path for path, state in states.items() if state == "dropped") == DROPPED
    # An unreached "__init__.py" whose folder keeps a data file stays, not reached.
    assert [path for path, state in states.items() if state == "not_reached"] == ["pkg/resources/__init__.py"]
    for file in dropped["files"]:
        if file["state"] == "dropped":
            assert (file["bytes_before"], file["bytes_after"]) == (len(FILES[file["path"]]), 0)
    assert dropped["bytes_dropped"] == dropped["bytes_not_reached"] == saving
    assert dropped["folders_dropped"] == ["pkg/sub", "pkg/sub/deeper"]
    assert json.loads(json.dumps(dropped)) == dropped


def dropped_by_definition(not_reached):
    """What `modules_to_drop` is to give, by its definition: each unreached module with its
    stub; then, deepest first, each unreached package's "__init__.py" with its stub when
    no other file below its folder (caches aside) stays."""

    def with_stub(path):
        stub = path.with_suffix(".pyi")
        return {path, stub} if stub.is_file() else {path}

    dropped = set()
    for path in not_reached:
        if path.name != "__init__.py":
            dropped |= with_stub(path)
    for init in sorted((path for path in not_reached if path.name == "__init__.py"), key=lambda path: -len(path.parts)):
        own = with_stub(init)
        below = [
            path
            for path in init.parent.rglob("*")
            if "__pycache__" not in path.relative_to(init.parent).parts and path.is_file()
        ]
        if all(path in dropped or path in own for path in below):
            dropped |= own
    return sorted(dropped)


@pytest.mark.parametrize("seed", range(40))
def test_the_files_dropped_are_those_of_the_definition_in_random_trees(tmp_path, seed):
    import random

    from vorn.driver import modules_to_drop

    chooser = random.Random(seed)
    root = tmp_path / "pkg"
    folders = [root]
    for _ in range(chooser.randint(1, 8)):
        folders.append(chooser.choice(folders) / f"sub{len(folders)}")
    modules = []
    for folder in folders:
        folder.mkdir(parents=True, exist_ok=True)
        names = ["__init__"] * (chooser.random() < 0.8) + [f"m{index}" for index in range(chooser.randint(0, 2))]
        for name in names:
            (folder / f"{name}.py").write_text("")
            modules.append(folder / f"{name}.py")
            if chooser.random() < 0.3:
                (folder / f"{name}.pyi").write_text("")
        if chooser.random() < 0.15:
            (folder / "data.txt").write_text("")
        if chooser.random() < 0.2:
            (folder / "__pycache__").mkdir()
            (folder / "__pycache__" / "m.cpython-313.pyc").write_text("")
    not_reached = [path for path in modules if chooser.random() < 0.75]
    assert modules_to_drop(not_reached) == dropped_by_definition(not_reached)


EXTENSION_SUFFIX = importlib.machinery.EXTENSION_SUFFIXES[0]


@pytest.mark.parametrize("strip", [(), PARTS], ids=["", "stripped"])
@pytest.mark.parametrize("drop_unreached", [False, True], ids=["plain", "unreached dropped"])
def test_extension_modules_keep_what_their_twins_and_their_binaries_name(tmp_path, drop_unreached, strip):
    """An extension module beside its Python twin imports what the twin imports: the twin
    counts whole and stays as it is, stripped of nothing. One without a twin keeps the modules and names its binary
    holds as strings. (The binaries here are not real extensions: nothing runs them.)"""
    tree = {
        "app.py": "from pkg import md, speedups\n",
        "pkg/__init__.py": "",
        "pkg/md.py": "from pkg.util import helper\n\n\ndef mess(text):\n    return helper(text)\n",
        f"pkg/md{EXTENSION_SUFFIX}": b"\x7fELF\x00pkg.util\x00helper\x00",
        f"pkg/speedups{EXTENSION_SUFFIX}": b"\x7fELF\x00pkg.native.tables\x00\x01table_of\x00",
        "pkg/util.py": "def helper(text):\n    return text\n\n\ndef unused():\n    pass\n",
        "pkg/native.py": "def table_of():\n    pass\n\n\ndef tables():\n    pass\n\n\ndef unused():\n    pass\n",
    }
    root = tmp_path / "input"
    for relative, content in tree.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content) if isinstance(content, bytes) else path.write_text(content)
    output_root = tmp_path / "out"
    shake(ShakeOptions(
        input_root=root, entry_modules=["app"], package="pkg", output_root=output_root, drop_unreached=drop_unreached,
        strip=strip,
    ))
    assert (output_root / "pkg/md.py").read_text() == tree["pkg/md.py"]
    util = (output_root / "pkg/util.py").read_text()
    assert "def helper" in util and "def unused" not in util
    native = (output_root / "pkg/native.py").read_text()
    assert "def table_of" in native and "def tables" in native and "def unused" not in native


def test_the_twin_of_an_extension_module_for_another_python_counts_whole(tmp_path):
    # Where that Python runs the program, the extension is what imports.
    tree = {
        "app.py": "import pkg.md\n",
        "pkg/__init__.py": "",
        "pkg/md.py": "from pkg.util import helper\n",
        "pkg/md.cpython-39-x86_64-linux-gnu.so": b"\x7fELF",
        "pkg/util.py": "def helper():\n    pass\n",
    }
    root = tmp_path / "input"
    for relative, content in tree.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content) if isinstance(content, bytes) else path.write_text(content)
    output_root = tmp_path / "out"
    shake(ShakeOptions(input_root=root, entry_modules=["app"], package="pkg", output_root=output_root))
    assert (output_root / "pkg/md.py").read_text() == tree["pkg/md.py"]
    assert "def helper" in (output_root / "pkg/util.py").read_text()


def test_an_extension_module_whose_binary_hides_its_strings_keeps_its_package_whole(tmp_path):
    # A Cython module may keep its strings packed: it may import any module of its package.
    tree = {
        "app.py": "import pkg.fast\n",
        "pkg/__init__.py": "def unused():\n    pass\n",
        f"pkg/fast{EXTENSION_SUFFIX}": b"\x7fELF\x00__pyx_module_is_main\x00",
        "pkg/util.py": "def unused():\n    pass\n",
        "pkg/sub/__init__.py": "",
        "pkg/sub/far.py": "def unused():\n    pass\n",
    }
    root = tmp_path / "input"
    for relative, content in tree.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content) if isinstance(content, bytes) else path.write_text(content)
    output_root = tmp_path / "out"
    report = shake(ShakeOptions(input_root=root, entry_modules=["app"], package="pkg", output_root=output_root, drop_unreached=True))
    assert files(output_root) == sorted(tree)
    for relative in ("pkg/__init__.py", "pkg/util.py", "pkg/sub/far.py"):
        assert (output_root / relative).read_text() == tree[relative]
    assert report.files_dropped == []


def test_an_unreached_module_that_stays_counts_whole_unless_it_does_not_parse(input_root, tmp_path):
    (input_root / "pkg/used.py").write_text("VALUE = 1\n\n\ndef helper():\n    return 2\n")
    (input_root / "pkg/gone.py").write_text("from pkg.used import helper\n")
    (input_root / "pkg/old.py").write_text('print "written for Python 2"\n')
    output_root = tmp_path / "out"
    report = shake(ShakeOptions(input_root=input_root, entry_modules=["app"], package="pkg", output_root=output_root))
    # Left as they are: what the unreached module imports stays.
    assert "def helper" in (output_root / "pkg/used.py").read_text()
    assert (output_root / "pkg/old.py").read_text() == 'print "written for Python 2"\n'
    assert output_root / "pkg/old.py" in report.files_not_reached


def test_plugin_entry_points_of_the_distributions_reach_their_modules_and_keep_their_objects(input_root, tmp_path):
    # A program may find them by their group; console scripts are entries only when asked for.
    (input_root / "pkg/gone.py").write_text("def f():\n    return 1\n\n\ndef g():\n    return 2\n")
    (input_root / "pkg/script.py").write_text("def main():\n    return 1\n")
    (input_root / "pkg-1.0.dist-info").mkdir()
    (input_root / "pkg-1.0.dist-info/entry_points.txt").write_text(
        "[console_scripts]\nrun = pkg.script:main\n\n[pkg.plugins]\ntool = pkg.gone:f\n\n[other.plugins]\nthing = other:main [extra]\n"
    )
    output_root = tmp_path / "out"
    report = shake(
        ShakeOptions(input_root=input_root, entry_modules=["app"], package="pkg", output_root=output_root, drop_unreached=True)
    )
    gone = (output_root / "pkg/gone.py").read_text()
    assert "def f" in gone and "def g" not in gone
    assert output_root / "pkg/gone.py" not in report.files_dropped
    assert not (output_root / "pkg/script.py").exists()
