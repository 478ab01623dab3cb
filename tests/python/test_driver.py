"""The shake driver and its command line.

Most tests run the driver on stand-ins for the core's classes (fake_core.py), which
lets them check the plumbing exactly: what is copied, looked up, counted, rewritten
and reported. The tests at the end run the real core on the bundled example and are
skipped while `_vorn_rs` lacks its classes.
"""

import io
import os
import subprocess
import sys
from importlib.machinery import EXTENSION_SUFFIXES
from pathlib import Path

import pytest

import fake_core
import vorn.counting
import vorn.driver
from vorn import cli
from vorn.common import module_spec
from vorn.driver import EXIT_BAD_INPUT, EXIT_FAILED, ShakeError, ShakeOptions, SourceSyntaxError, shake
from vorn.safe_decorators import DEFAULT_SAFE_DECORATORS

REPOSITORY = Path(__file__).resolve().parents[2]
NATIVE = "native" + EXTENSION_SUFFIXES[0]

APP = {
    "app/__init__.py": "VERSION = 1\n",
    "app/cli.py": (
        "import app.core\n"
        "import app.extra\n"
        "import app.native\n"
        "from app.sub.deep import deep_dead\n"
        "# uses app.cli.main\n"
        "def main\n"
        "def unused_cli\n"
        "# when app.cli.main uses app.core.run\n"
    ),
    "app/core.py": "import json\nimport other.lib\ndef run\ndef helper\ndef dead\n# when app.core.run uses app.core.helper\n",
    "app/extra.py": "def only_dead\n",
    "app/sub/__init__.py": "SUB = 1\n",
    "app/sub/deep.py": "def deep_dead\n",
    "app/lonely.py": "def lonely\n",
    "app/" + NATIVE: "binary",
    "other/__init__.py": "",
    "other/lib.py": "def library_function\n",
    "README.txt": "not a module",
}


def make_tree(root, files):
    for relative, text in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def snapshot(root):
    return {path.relative_to(root): path.read_bytes() for path in sorted(root.rglob("*")) if path.is_file()}


@pytest.fixture(autouse=True)
def restore_roots():
    yield
    module_spec.configure_roots(None)


@pytest.fixture
def tree(tmp_path):
    return make_tree(tmp_path / "input", APP)


@pytest.fixture
def core():
    return fake_core.FakeCore()


def run(core, tree, output, **options):
    options.setdefault("entry_modules", ["app.cli"])
    return shake(ShakeOptions(input_root=tree, output_root=output, **options), core=core)


def test_shakes_a_copy_and_leaves_the_input_alone(core, tree, tmp_path):
    before = snapshot(tree)
    output = tmp_path / "out"
    report = run(core, tree, output)

    assert snapshot(tree) == before
    assert report.work_root == output.resolve()
    assert report.package == "app"
    out = output.resolve()
    assert (out / "README.txt").read_text() == "not a module"
    # Bundling starts at the entry, then takes in the packages above what it reached
    # (app.sub is reached through its submodule only).
    assert core.collector.package == "app"
    assert core.collector.asked[0] == "app.cli"
    assert "app" in core.collector.asked and "app.sub" in core.collector.asked
    assert report.modules_collected == 9  # eight source modules and the extension module
    # Every collected source module is counted, the extension module is not; so is the
    # module no import reaches, which stays in the output as it is.
    counted = {name for name, _ in core.counter.visited}
    assert counted == {
        "app", "app.cli", "app.core", "app.extra", "app.lonely", "app.sub", "app.sub.deep", "other", "other.lib"
    }
    # The run worked in a temporary folder beside the output, renamed into place at the end.
    work_roots = {Path(path).relative_to(out.parent).parts[0] for _, path in core.counter.visited}
    assert len(work_roots) == 1 and work_roots.pop().startswith(".vorn-new-out-")
    assert sorted(path.name for path in out.parent.iterdir()) == ["input", "out"]
    # What the run leaves as it is counts whole: the entry module and the other package.
    assert {name for name, _ in core.counter.visited_whole} == {"app.cli", "app.lonely", "other", "other.lib"}
    # Only the package's modules are rewritten, each once, all inside the copy; the
    # entry module is the program and stays as it is.
    processed = [name for name, _ in core.remover.processed]
    assert processed == ["app.core", "app.extra", "app.sub.deep", "app.sub", "app"]
    assert core.remover.known_modules == counted | {"app.native"}

    assert (out / "app/cli.py").read_text() == APP["app/cli.py"]
    assert report.entry_files == [out / "app/cli.py"]
    assert (out / "app/core.py").read_text() == "import json\nimport other.lib\ndef run\ndef helper\n# when app.core.run uses app.core.helper\n"
    assert not (out / "app/extra.py").exists()
    assert not (out / "app/sub/deep.py").exists()
    assert (out / "other/lib.py").read_text() == APP["other/lib.py"]
    assert (out / "app/lonely.py").read_text() == APP["app/lonely.py"]

    assert report.statements_removed == 3
    assert report.files_deleted == [out / "app/extra.py", out / "app/sub/deep.py"]
    assert report.folders_removed == []
    assert len(report.files_rewritten) == 3
    assert report.files_not_reached == [out / "app/lonely.py"]
    assert report.bytes_before == sum(len(APP[f"app/{name}"]) for name in ("__init__.py", "core.py", "extra.py", "sub/__init__.py", "sub/deep.py"))
    assert report.bytes_after == sum(path.stat().st_size for path in report.files_rewritten)


def test_seeds_the_counts_with_the_entries_and_the_names_to_keep(core, tree, tmp_path):
    run(core, tree, tmp_path / "out", keep=["app.core.dead"], import_aliases={"a": "b"}, safe_decorators=["deco"])
    out = (tmp_path / "out").resolve()
    assert "def dead" in (out / "app/core.py").read_text()
    counter = core.counter
    assert counter.import_aliases == {"a": "b"} and counter.safe_decorators == {"deco", *DEFAULT_SAFE_DECORATORS}
    assert core.collector.import_aliases == {"a": "b"}


def test_counts_until_the_referenced_names_settle(core, tmp_path):
    # Each use is met before the user gets its count: f and g become referenced in the
    # first pass, h in the second, i in the third. From the second pass on no new name
    # is made known, so stopping at a pass that adds no name would lose h and i.
    # The entry module, counted whole before m (the order the collector reached them),
    # references f.
    chain = "# when m.h uses m.i\n# when m.g uses m.h\n# when m.f uses m.g\ndef f\ndef g\ndef h\ndef i\ndef j\n"
    tree = make_tree(tmp_path / "input", {"m.py": chain, "run.py": "import m\n# uses m.f\n"})
    report = run(core, tree, tmp_path / "out", entry_modules=["run"], package="m")
    assert report.passes == 4
    assert (tmp_path / "out/m.py").read_text() == chain.replace("def j\n", "")


def test_later_passes_visit_only_the_modules_the_counter_lists(core, tmp_path, monkeypatch):
    listed = iter([["m.b"], ["m.a", "m.b"], []])
    monkeypatch.setattr(fake_core.ReferencesCounter, "take_modules_to_revisit", lambda self: next(listed))
    tree = make_tree(tmp_path / "input", {"m/__init__.py": "", "m/a.py": "def f\n", "m/b.py": "def g\n", "m/c.py": "import m.a\nimport m.b\n"})
    report = run(core, tree, tmp_path / "out", entry_modules=["m.c"])
    visited = [name for name, _ in core.counter.visited]
    # Every pass in the order the collector reached the modules.
    assert visited == ["m.c", "m.a", "m.b", "m", "m.b", "m.a", "m.b"]
    assert report.passes == 3


def test_counting_that_never_settles_is_an_error(core, tmp_path, monkeypatch):
    monkeypatch.setattr(fake_core.ReferencesCounter, "take_modules_to_revisit", lambda self: ["m"])
    tree = make_tree(tmp_path / "input", {"m.py": ""})
    with pytest.raises(ShakeError, match="did not settle after 7 passes") as raised:
        run(core, tree, tmp_path / "out", entry_modules=["m"], max_passes=7)
    assert raised.value.exit_code == EXIT_FAILED


def test_rewrites_the_input_only_when_asked(core, tree):
    report = shake(ShakeOptions(input_root=tree, entry_modules=["app.cli"], in_place=True), core=core)
    assert report.work_root == tree.resolve()
    assert "dead" not in (tree / "app/core.py").read_text()


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda t, o: {"input_root": t / "absent"}, "does not exist"),
        (lambda t, o: {"input_root": t / "app/cli.py"}, "is not a folder"),
        (lambda t, o: {"entry_modules": ["app.absent"]}, "entry module 'app.absent' not found"),
        (lambda t, o: {"entry_modules": ["app.sub.ghost"]}, "entry module 'app.sub.ghost' not found"),
        (lambda t, o: {"entry_modules": ["app.native"]}, "is not Python source"),
        (lambda t, o: {"entry_modules": []}, "no entry module"),
        (lambda t, o: {"package": "nothere"}, "package 'nothere' not found"),
        (lambda t, o: {"output_root": None}, "no output folder given"),
        (lambda t, o: {"output_root": t}, "is inside the input folder"),
        (lambda t, o: {"output_root": t / "app/out"}, "is inside the input folder"),
        (lambda t, o: {"output_root": t.parent}, "contains the input folder"),
        (lambda t, o: {"output_root": t / "README.txt"}, "inside the input folder"),
        (lambda t, o: {"in_place": True}, "exclude each other"),
        (lambda t, o: {"max_passes": 0}, "at least 1"),
    ],
)
def test_refuses_bad_input_before_writing_anything(core, tree, tmp_path, change, message):
    before = snapshot(tmp_path)
    options = {"input_root": tree, "entry_modules": ["app.cli"], "output_root": tmp_path / "out"}
    options.update(change(tree, tmp_path / "out"))
    with pytest.raises(ShakeError, match=message) as raised:
        shake(ShakeOptions(**options), core=core)
    assert raised.value.exit_code == EXIT_BAD_INPUT
    assert snapshot(tmp_path) == before
    assert not (tmp_path / "out").exists()
    assert module_spec.configured_roots() is None


def test_packages_are_emptied_from_the_leaves_up(core, tmp_path):
    files = {
        "pkg/__init__.py": "import pkg.sub.a\nimport pkg.sub.deeper.b\ndef dead\n",
        "pkg/sub/__init__.py": "def dead\n",
        "pkg/sub/a.py": "def dead\n",
        "pkg/sub/deeper/__init__.py": "def dead\n",
        "pkg/sub/deeper/b.py": "def dead\n",
        "pkg/zz.py": "import pkg.sub.a\n",
    }
    tree = make_tree(tmp_path / "input", files)
    report = run(core, tree, tmp_path / "out", entry_modules=["pkg.zz"])
    processed = [name for name, _ in core.remover.processed]
    assert processed == ["pkg.sub.a", "pkg.sub.deeper.b", "pkg.sub.deeper", "pkg.sub", "pkg"]
    out = (tmp_path / "out").resolve()
    assert report.folders_removed == [out / "pkg/sub/deeper", out / "pkg/sub"]


def test_output_that_is_a_file_is_refused(core, tree, tmp_path):
    (tmp_path / "file").write_text("x")
    with pytest.raises(ShakeError, match="is not a folder"):
        run(core, tree, tmp_path / "file")
    assert (tmp_path / "file").read_text() == "x"


def test_non_empty_output_needs_force(core, tree, tmp_path):
    output = make_tree(tmp_path / "out", {"stale.py": "old", "old/package/mod.py": "old"})
    with pytest.raises(ShakeError, match="is not empty") as raised:
        run(core, tree, output)
    assert raised.value.exit_code == EXIT_BAD_INPUT
    assert (output / "stale.py").read_text() == "old"

    run(core, tree, output, force=True)
    assert not (output / "stale.py").exists() and not (output / "old").exists()
    assert (output / "app/cli.py").exists()


def test_force_never_clears_a_folder_holding_the_current_folder(core, tree, tmp_path, monkeypatch):
    output = make_tree(tmp_path / "out", {"work/notes.txt": "mine"})
    monkeypatch.chdir(output / "work")
    with pytest.raises(ShakeError, match="refusing to replace"):
        run(core, tree, output, force=True)
    assert (output / "work/notes.txt").read_text() == "mine"


def test_empty_output_folder_is_used(core, tree, tmp_path):
    (tmp_path / "out").mkdir()
    run(core, tree, tmp_path / "out")
    assert (tmp_path / "out/app/cli.py").exists()


def test_copy_leaves_out_caches_and_resolves_links_inside_the_input(core, tree, tmp_path):
    (tree / "app/shared.py").symlink_to(tree / "app/extra.py")
    (tree / "app/cli.py").write_text(APP["app/cli.py"] + "import app.shared\n")
    make_tree(tree, {"app/__pycache__/cli.cpython-313.pyc": "stale"})
    report = run(core, tree, tmp_path / "out")
    out = (tmp_path / "out").resolve()
    assert not (out / "app/__pycache__").exists()
    assert out / "app/shared.py" in report.files_deleted
    assert (tree / "app/shared.py").is_symlink()
    assert (tree / "app/extra.py").read_text() == APP["app/extra.py"]


@pytest.mark.parametrize("in_place", [False, True], ids=["output", "in place"])
def test_links_out_of_the_input_stop_the_run_before_anything_is_written(core, tree, tmp_path, in_place):
    outside = make_tree(tmp_path / "elsewhere", {"shared.py": "def shared_dead\n"})
    (tree / "app/shared.py").symlink_to(outside / "shared.py")
    (tree / "app/cli.py").write_text(APP["app/cli.py"] + "import app.shared\n")
    before = snapshot(tmp_path)
    target = {"in_place": True} if in_place else {"output_root": tmp_path / "out"}
    with pytest.raises(ShakeError, match="is a symbolic link to .*, outside the input folder") as raised:
        shake(ShakeOptions(input_root=tree, entry_modules=["app.cli"], **target), core=core)
    assert raised.value.exit_code == EXIT_BAD_INPUT
    assert snapshot(tmp_path) == before
    assert sorted(path.name for path in tmp_path.iterdir()) == ["elsewhere", "input"]
    assert sorted(path.name for path in tree.iterdir()) == ["README.txt", "app", "other"]
    assert core.collector is None


def test_fatal_error_while_collecting_names_the_file_read_last(core, tree, tmp_path):
    (tree / "app/extra.py").write_text("def only_dead\n@syntax-error\n")
    with pytest.raises(ShakeError) as raised:
        run(core, tree, tmp_path / "out")
    assert raised.value.exit_code == EXIT_FAILED
    # The file is named as the user knows it: in the input, not in the copy.
    assert isinstance(raised.value, SourceSyntaxError)
    assert raised.value.path == tree.resolve() / "app/extra.py"
    error = raised.value
    assert (error.kind, error.reason, error.line, error.column, error.end_line, error.end_column) == (
        "SyntaxError", "invalid syntax", 2, 1, 2, 2
    )
    assert str(raised.value) == f"{tree.resolve() / 'app/extra.py'}: SyntaxError: invalid syntax"
    assert "ParseError { kind: SyntaxError" in raised.value.debug
    # A run stopped this way writes nothing.
    assert sorted(path.name for path in tmp_path.iterdir()) == ["input"]


@pytest.mark.parametrize(
    "bad_text, names_the_file",
    [("def broken(:\n", True), ("import app.ok\nfrom ..up import x\n", False)],
    ids=["syntax error", "relative import beyond the package"],
)
def test_real_collector_stop_names_the_file_only_for_a_syntax_error(tmp_path, bad_text, names_the_file):
    import _vorn_rs

    # app.ok is asked for after app.bad, before app.bad is read: the core asks again for
    # the module whose file does not parse, which the driver names.
    make_tree(tmp_path, {"app/__init__.py": "from . import bad\nimport app.ok\n", "app/bad.py": bad_text, "app/ok.py": ""})
    module_spec.configure_roots([tmp_path])
    with pytest.raises(ShakeError) as raised:
        vorn.driver.collect_files(_vorn_rs, "app", {}, ["app"])
    if names_the_file:
        assert isinstance(raised.value, SourceSyntaxError)
        assert raised.value.path == tmp_path / "app/bad.py"
        assert (raised.value.kind, raised.value.reason) == ("SyntaxError", "invalid syntax")
    else:
        assert raised.value.path is None
        assert str(raised.value).startswith(
            "collecting the modules reached from 'app' failed: ImportError: attempted relative import beyond top-level package"
        )
    assert "unexpected error where success was required" in raised.value.debug


def test_fatal_error_while_counting_names_the_file(core, tree, tmp_path):
    (tree / "app/extra.py").write_text("def only_dead\n@count-error\n")
    with pytest.raises(ShakeError) as raised:
        run(core, tree, tmp_path / "out")
    assert raised.value.exit_code == EXIT_FAILED
    assert str(raised.value) == (
        f"{tree.resolve() / 'app/extra.py'}: counting references in module 'app.extra' failed; "
        f"{(tmp_path / 'out').resolve()} is as it was"
    )
    assert raised.value.debug == "cannot count here"


def test_file_errors_name_the_file(core, tree, tmp_path, monkeypatch):
    def process_module(self, module_spec, source_path):
        raise PermissionError("Permission denied (os error 13)")

    monkeypatch.setattr(fake_core.NodesRemover, "process_module", process_module)
    with pytest.raises(ShakeError, match=r"input/app/core.py: removing unreferenced code from module 'app.core' failed: Permission denied"):
        run(core, tree, tmp_path / "out")
    assert not (tmp_path / "out").exists()


def test_other_exceptions_are_not_swallowed(core, tree, tmp_path, monkeypatch):
    def visit_module(self, module_spec, source_path, **_):
        raise KeyboardInterrupt

    monkeypatch.setattr(fake_core.ReferencesCounter, "visit_module", visit_module)
    with pytest.raises(KeyboardInterrupt):
        run(core, tree, tmp_path / "out")
    assert module_spec.configured_roots() is None


def test_files_collected_under_several_names_are_left_alone(core, tmp_path):
    tree = make_tree(tmp_path / "input", {"pkg/__init__.py": "import pkg.inner.mod\n", "pkg/inner/mod.py": "def dead\n"})
    module_spec.configure_roots(None)

    class TwoNamesCollector(core.FileCollector):
        def _process_module(self, spec):
            super()._process_module(spec)
            path = Path(module_spec.get_roots()[0]) / "pkg/inner/mod.py"
            self.collected_files[("inner.mod", path)] = path.read_text()

    core.FileCollector = TwoNamesCollector
    report = run(core, tree, tmp_path / "out", entry_modules=["pkg"])
    out = (tmp_path / "out").resolve()
    assert report.files_with_several_names == [out / "pkg/inner/mod.py"]
    assert (out / "pkg/inner/mod.py").read_text() == "def dead\n"


def test_a_core_without_its_classes_is_reported_before_writing(monkeypatch, tree, tmp_path):
    monkeypatch.setitem(sys.modules, "_vorn_rs", type(sys)("_vorn_rs"))
    with pytest.raises(ShakeError, match="lacks FileCollector, ReferencesCounter, NodesRemover") as raised:
        shake(ShakeOptions(input_root=tree, entry_modules=["app.cli"], output_root=tmp_path / "out"))
    assert raised.value.exit_code == EXIT_FAILED
    assert not (tmp_path / "out").exists()


# The command line.


@pytest.fixture
def fake_cli_core(monkeypatch):
    core = fake_core.FakeCore()
    monkeypatch.setattr(vorn.driver, "load_core", lambda: core)
    return core


def test_command_line_shakes_and_reports(fake_cli_core, tree, tmp_path, capsys):
    code = cli.main(["shake", str(tree), "app.cli", "-o", str(tmp_path / "out"), "--keep", "app.core.dead",
                     "--alias", "x.y=z.y", "--safe-decorator", "functools.wraps"])
    assert code == 0
    printed = capsys.readouterr().out
    assert printed.startswith(f"vorn: shook package 'app' (in {(tmp_path / 'out').resolve()})\n")
    assert "  3 files rewritten, 2 deleted, 2 statements removed\n" in printed
    assert "largest removals (of 5 files shaken):\n" in printed
    assert "        14 bytes  app/extra.py (1 statement, deleted)\n" in printed
    assert "bytes  app/sub/deep.py (1 statement, deleted)\n" in printed
    assert "  1 module not reached, left as it is (11 B); --verbose lists it\n" in printed
    assert "  1 entry module left as it is (168 B); --verbose lists it\n" in printed
    assert fake_cli_core.counter.import_aliases == {"x.y": "z.y"}
    assert fake_cli_core.counter.safe_decorators == {"functools.wraps", *DEFAULT_SAFE_DECORATORS}


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["shake", "{tree}", "app.cli", "-o", "{out}", "--alias", "novalue"], "alias 'novalue' is not of the form OLD=NEW"),
        (["shake", "{tree}", "app.nope", "-o", "{out}"], "entry module 'app.nope' not found"),
        (["shake", "{tree}", "app.cli"], "no output folder given"),
    ],
)
def test_command_line_errors(fake_cli_core, tree, tmp_path, capsys, arguments, message):
    arguments = [part.format(tree=tree, out=tmp_path / "out") for part in arguments]
    assert cli.main(arguments) == EXIT_BAD_INPUT
    captured = capsys.readouterr()
    assert captured.err.startswith("vorn: ") and message in captured.err
    assert captured.out == ""


@pytest.mark.parametrize(
    "arguments",
    [[], ["shake"], ["shake", "in"], ["shake", "in", "m", "-o", "x", "--in-place"], ["shake", "in", "m", "--max-passes", "x"]],
)
def test_command_line_usage_errors(fake_cli_core, capsys, arguments):
    try:
        code = cli.main(arguments)
    except SystemExit as raised:  # argparse's own refusal
        code = raised.code
    assert code == EXIT_BAD_INPUT
    assert capsys.readouterr().out == ""
    assert fake_cli_core.collector is None


def test_module_and_console_script_run_the_command_line():
    for command in ([sys.executable, "-m", "vorn", "shake", "--help"], [str(Path(sys.executable).parent / "vorn"), "shake", "--help"]):
        if not Path(command[0]).exists():
            continue
        result = subprocess.run(command, capture_output=True, text=True)
        assert result.returncode == 0
        assert "--in-place" in result.stdout and "ENTRY" in result.stdout


# The real core, end to end.

import _vorn_rs  # noqa: E402

def _core_operations_ready():
    """Whether the core classes exist and run their operations (not placeholders)."""
    if not all(hasattr(_vorn_rs, name) for name in vorn.driver.CORE_CLASSES):
        return False
    import tempfile

    with tempfile.TemporaryDirectory() as folder:
        module = Path(folder) / "probe.py"
        module.write_text("x = 1\n")
        try:
            _vorn_rs.ReferencesCounter({}, {}, set()).visit_module("probe", module)
            _vorn_rs.NodesRemover({"probe.x": 1}, set()).process_module("probe", module)
            _vorn_rs.FileCollector("probe", {})._process_module("_vorn_probe_missing_module")
        except NotImplementedError:
            return False
    return True


needs_core = pytest.mark.skipif(
    not _core_operations_ready(),
    reason="_vorn_rs does not run FileCollector, ReferencesCounter and NodesRemover yet",
)

EXAMPLE = REPOSITORY / "examples/greeter"


def run_greeter(root, *arguments):
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
    result = subprocess.run(
        [sys.executable, "-m", "greeter.cli", *arguments], capture_output=True, text=True, env=environment, cwd=root
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


@needs_core
def test_example_shakes_and_still_runs(tmp_path):
    before = snapshot(EXAMPLE)
    output = (tmp_path / "out").resolve()
    report = shake(ShakeOptions(input_root=EXAMPLE, entry_modules=["greeter.cli"], output_root=output))
    assert snapshot(EXAMPLE) == before

    assert run_greeter(output, "ada", "bob") == run_greeter(EXAMPLE, "ada", "bob") == "HELLO, ADA!\nHELLO, BOB!\n"
    for path in output.rglob("*.py"):
        compile(path.read_text(), str(path), "exec")
    core_text = (output / "greeter/core.py").read_text()
    assert "class Greeter" in core_text and "def greet" in core_text
    assert "Registry" not in core_text and "farewell" not in core_text and "UNUSED_GREETING" not in core_text
    styles_text = (output / "greeter/text/styles.py").read_text()
    assert "def shout" in styles_text and "def whisper" not in styles_text
    assert not (output / "greeter/text/colors.py").exists()
    assert (output / "greeter/unused.py").read_text() == (EXAMPLE / "greeter/unused.py").read_text()
    assert report.files_not_reached == [output / "greeter/unused.py"]
    assert report.statements_removed > 0 and report.bytes_after < report.bytes_before


LATE_REFERENCES = {
    "chain/__init__.py": "",
    "chain/run.py": (
        "def third():\n    return 3\n\n\n"
        "def second():\n    return third()\n\n\n"
        "def first():\n    return second()\n\n\n"
        "def unused():\n    return 0\n"
    ),
    "chain/main.py": "from chain.run import first\n\nprint(first())\n",
}


@needs_core
@pytest.mark.parametrize("walks_per_visit, least_passes", [(1, 3), (vorn.driver.WALKS_PER_VISIT, 1)])
def test_definitions_referenced_late_in_a_pass_are_kept(tmp_path, monkeypatch, walks_per_visit, least_passes):
    # Walked once per visit, each definition of the chain is reached one pass after the
    # one that calls it; walked again at once, the passes are fewer and the result the same.
    monkeypatch.setattr(vorn.counting, "WALKS_PER_VISIT", walks_per_visit)
    tree = make_tree(tmp_path / "input", LATE_REFERENCES)
    output = (tmp_path / "out").resolve()
    report = shake(ShakeOptions(input_root=tree, entry_modules=["chain.main"], output_root=output))
    text = (output / "chain/run.py").read_text()
    assert "def third" in text and "def second" in text and "def first" in text and "def unused" not in text
    assert report.passes >= least_passes
    result = subprocess.run([sys.executable, "-m", "chain.main"], capture_output=True, text=True, cwd=output)
    assert result.stdout == "3\n"


STAR_EXPORTS = {
    "lib/__init__.py": "from lib.impl import *\nfrom lib.impl import _helper\n",
    "lib/more.py": '__all__ = ["used", "extra"]\n\n\ndef used():\n    return 1\n\n\ndef extra():\n    return 2\n',
    "lib/impl.py": (
        "from __future__ import annotations\n\n"
        '__all__ = ["run", "_helper"]\n\n\n'
        "def run() -> Later:\n    return _helper()\n\n\n"
        "def _helper():\n    return 7\n\n\n"
        "def unused():\n    return 0\n\n\n"
        "class Later:\n    pass\n"
    ),
    "app/__init__.py": "",
    "app/main.py": 'import lib\nfrom lib.more import used\n\nif __name__ == "__main__":\n    print(lib.run() + used())\n',
}


@needs_core
def test_exports_and_future_imports_survive_so_star_imports_still_work(tmp_path):
    tree = make_tree(tmp_path / "input", STAR_EXPORTS)
    output = (tmp_path / "out").resolve()
    shake(ShakeOptions(input_root=tree, entry_modules=["app.main"], package="lib", output_root=output))
    text = (output / "lib/impl.py").read_text()
    assert "__all__" in text and "from __future__ import annotations" in text and "def unused" not in text
    # Nothing star-imports lib.more: its exports go, and what only they listed.
    more_text = (output / "lib/more.py").read_text()
    assert "__all__" not in more_text and "def extra" not in more_text and "def used" in more_text
    result = subprocess.run([sys.executable, "-m", "app.main"], capture_output=True, text=True, cwd=output)
    assert (result.returncode, result.stdout) == (0, "8\n"), result.stderr


@needs_core
def test_syntax_errors_are_reported_with_the_file(tmp_path, capsys):
    tree = make_tree(tmp_path / "input", {"bad/__init__.py": "", "bad/main.py": "import bad.broken\n", "bad/broken.py": "def f(:\n"})
    code = cli.main(["shake", str(tree), "bad.main", "-o", str(tmp_path / "out")])
    assert code == EXIT_FAILED
    assert capsys.readouterr().err == f"{tree / 'bad/broken.py'}:1:7: SyntaxError: invalid syntax\n    def f(:\n          ^\n"
    assert not (tmp_path / "out").exists()


def test_progress_gives_the_phases_the_passes_and_the_modules_done(core, tree, tmp_path):
    calls = []
    run(core, tree, tmp_path / "out", progress=lambda *arguments: calls.append(arguments))
    phases = [call[0] for call in calls]
    assert phases.index("copy") < phases.index("collect") < phases.index("count") < phases.index("remove")
    counting = [call for call in calls if call[0] == "count" and len(call) > 1]
    assert counting[0][1:] == (0, counting[0][2], 1) and counting[0][2] >= 1
    assert all(done < total for _, done, total, _ in counting)
    assert any(call[0] == "remove" and len(call) == 3 for call in calls)


class FakeTerminal(io.StringIO):
    def isatty(self):
        return True


def test_progress_line_shows_the_pass_and_modules_on_a_terminal_only(monkeypatch):
    from vorn.terminal import Progress

    terminal = FakeTerminal()
    progress = Progress(terminal)
    progress("count")
    progress("count", 0, 50, 2)
    progress("count", 1, 50, 2)  # within the refresh interval: not drawn
    assert terminal.getvalue() == "\r\x1b[Kvorn: counting references ...\r\x1b[Kvorn: counting references, pass 2: 0 of 50 modules ..."
    pipe = io.StringIO()
    Progress(pipe)("count", 0, 50, 2)
    assert pipe.getvalue() == ""
