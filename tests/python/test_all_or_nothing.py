"""A run either puts its whole result into place or leaves everything as it was.

The driver runs on the stand-in core (fake_core.py) and is made to fail at each of its
steps through VORN_TEST_FAIL_AT; signals go to a real `python -m vorn` process with
the real core, paused at a step through VORN_TEST_PAUSE_AT.
"""

import contextlib
import json
import os
import signal
import stat
import subprocess
import sys
from pathlib import Path

import pytest

import fake_core
from test_driver import APP, make_tree, needs_core, snapshot
from vorn import output_swap
from vorn.common import module_spec
from vorn.driver import EXIT_BAD_INPUT, EXIT_FAILED, ShakeError, ShakeOptions, shake
from vorn.fault_injection import FAIL_VARIABLE, PAUSE_VARIABLE
from vorn.folder_exchange import ExchangeUnsupported, exchange
from vorn.reports.document import build_document
from vorn.reports.text import render_text

REPOSITORY = Path(__file__).resolve().parents[2]

# Every step of a run with an output folder, in order. At "removing:app.sub.deep" two
# modules of the copy have been rewritten already.
OUTPUT_STEPS = [
    "copied",
    "collecting:app.cli",
    "counting:app.core",
    "removing:app.sub.deep",
    "shaken",
    "output-swap",
]
# Steps in place before which the input is untouched.
IN_PLACE_STEPS_BEFORE_CHANGING = [*OUTPUT_STEPS[:-1], "in-place-write"]


@pytest.fixture(autouse=True)
def restore_roots():
    yield
    module_spec.configure_roots(None)


@pytest.fixture
def tree(tmp_path):
    return make_tree(tmp_path / "input", APP)


def shake_to(tree, core, **target):
    return shake(ShakeOptions(input_root=tree, entry_modules=["app.cli"], **target), core=core)


def entries(folder):
    return sorted(path.name for path in folder.iterdir())


OLD_OUTPUTS = {
    "absent": None,
    "empty": {},
    "full, with --force": {"old.py": "old\n", "old/package/mod.py": "old\n"},
}


@pytest.mark.parametrize("old_output", OLD_OUTPUTS, ids=list(OLD_OUTPUTS))
@pytest.mark.parametrize("step", OUTPUT_STEPS)
def test_a_failure_at_any_step_leaves_the_output_as_it_was(tree, tmp_path, monkeypatch, step, old_output):
    output = tmp_path / "out"
    if OLD_OUTPUTS[old_output] is not None:
        output.mkdir()
        make_tree(output, OLD_OUTPUTS[old_output])
        output.chmod(0o750)
    before = snapshot(tmp_path)
    monkeypatch.setenv(FAIL_VARIABLE, step)
    with pytest.raises(ShakeError, match=f"failure injected at step '{step}'.*{output} is as it was") as raised:
        shake_to(tree, fake_core.FakeCore(), output_root=output, force=True)
    assert raised.value.exit_code == EXIT_FAILED
    assert snapshot(tmp_path) == before
    assert entries(tmp_path) == (["input"] if old_output == "absent" else ["input", "out"])
    if old_output != "absent":
        assert stat.S_IMODE(output.stat().st_mode) == 0o750


@pytest.mark.parametrize("old_output", OLD_OUTPUTS, ids=list(OLD_OUTPUTS))
def test_the_output_is_replaced_whole_at_the_end(tree, tmp_path, old_output):
    output = tmp_path / "out"
    if OLD_OUTPUTS[old_output] is not None:
        output.mkdir()
        make_tree(output, OLD_OUTPUTS[old_output])
        output.chmod(0o750)
    report = shake_to(tree, fake_core.FakeCore(), output_root=output, force=True)
    assert entries(tmp_path) == ["input", "out"]
    assert entries(output) == ["README.txt", "app", "other"]
    assert report.work_root == output.resolve()
    assert all(path.is_relative_to(output.resolve()) for path in report.files_rewritten + report.files_deleted)
    assert all(path.exists() for path in report.files_rewritten)
    expected_mode = 0o750 if old_output != "absent" else 0o777 & ~current_umask()
    assert stat.S_IMODE(output.stat().st_mode) == expected_mode


def test_without_an_exchange_in_one_step_the_output_is_replaced_by_two_renames(tree, tmp_path, monkeypatch):
    def refuse(first, second):
        raise ExchangeUnsupported("not here")

    monkeypatch.setattr(output_swap, "exchange", refuse)
    output = make_tree(tmp_path / "out", {"old.py": "old\n"})
    for step in ("output-swap", "output-swap-halfway"):
        monkeypatch.setenv(FAIL_VARIABLE, step)
        with pytest.raises(ShakeError, match=f"failure injected at step '{step}'.*{output.resolve()} is as it was"):
            shake_to(tree, fake_core.FakeCore(), output_root=output, force=True)
        assert entries(output) == ["old.py"]
        assert entries(tmp_path) == ["input", "out"]
    monkeypatch.delenv(FAIL_VARIABLE)
    shake_to(tree, fake_core.FakeCore(), output_root=output, force=True)
    assert entries(output) == ["README.txt", "app", "other"]
    assert entries(tmp_path) == ["input", "out"]


@pytest.mark.parametrize("old_output", OLD_OUTPUTS, ids=list(OLD_OUTPUTS))
def test_an_output_folder_written_into_during_the_run_is_left_as_it_is(tree, tmp_path, monkeypatch, old_output):
    output = tmp_path / "out"
    if OLD_OUTPUTS[old_output] is not None:
        output.mkdir()
        make_tree(output, OLD_OUTPUTS[old_output])
    original = fake_core.NodesRemover.process_module

    def process_module(self, module_spec, source_path):
        if module_spec == "app.core":
            output.mkdir(exist_ok=True)
            (output / "theirs.txt").write_text("theirs\n")
        original(self, module_spec, source_path)

    monkeypatch.setattr(fake_core.NodesRemover, "process_module", process_module)
    message = f"output folder {output.resolve()} (is no longer empty|changed during the run); it is left as it is$"
    with pytest.raises(ShakeError, match=message) as raised:
        shake_to(tree, fake_core.FakeCore(), output_root=output, force=True)
    assert raised.value.exit_code == EXIT_FAILED
    old = {Path(path): text.encode() for path, text in (OLD_OUTPUTS[old_output] or {}).items()}
    assert snapshot(output) == {**old, Path("theirs.txt"): b"theirs\n"}
    assert entries(tmp_path) == ["input", "out"]


def test_an_output_folder_written_into_as_it_is_replaced_is_put_back(tree, tmp_path, monkeypatch):
    output = make_tree(tmp_path / "out", {"old.py": "old\n"})
    real_exchange = output_swap.exchange
    exchanges = []

    def exchange_and_write(first, second):
        real_exchange(first, second)
        exchanges.append(first)
        if len(exchanges) == 1:  # a write that came just before the exchange
            (first / "theirs.txt").write_text("theirs\n")

    monkeypatch.setattr(output_swap, "exchange", exchange_and_write)
    with pytest.raises(ShakeError, match=f"output folder {output.resolve()} changed during the run; it is left as it is$"):
        shake_to(tree, fake_core.FakeCore(), output_root=output, force=True)
    assert len(exchanges) == 2
    assert snapshot(output) == {Path("old.py"): b"old\n", Path("theirs.txt"): b"theirs\n"}
    assert entries(tmp_path) == ["input", "out"]


def test_missing_parents_of_the_output_are_removed_again_on_failure(tree, tmp_path, monkeypatch):
    monkeypatch.setenv(FAIL_VARIABLE, "shaken")
    with pytest.raises(ShakeError):
        shake_to(tree, fake_core.FakeCore(), output_root=tmp_path / "new/deeper/out")
    assert entries(tmp_path) == ["input"]


def current_umask():
    umask = os.umask(0)
    os.umask(umask)
    return umask


# In place.


def shaken_in_place_copy(tmp_path, files=APP):
    """The input as a successful run in place leaves it."""
    tree = make_tree(tmp_path / "expected", files)
    shake_to(tree, fake_core.FakeCore(), in_place=True)
    return snapshot(tree)


@pytest.mark.parametrize("step", IN_PLACE_STEPS_BEFORE_CHANGING)
def test_in_place_a_failure_before_the_files_are_replaced_changes_nothing(tree, tmp_path, monkeypatch, step):
    before = snapshot(tmp_path)
    monkeypatch.setenv(FAIL_VARIABLE, step)
    with pytest.raises(ShakeError, match=f"failure injected at step '{step}'") as raised:
        shake_to(tree, fake_core.FakeCore(), in_place=True)
    assert raised.value.exit_code == EXIT_FAILED
    assert snapshot(tmp_path) == before
    assert entries(tree) == ["README.txt", "app", "other"]


# Steps in place after which files of the input have been replaced or deleted. The
# shake replaces app/core.py, then deletes app/extra.py and app/sub/deep.py.
IN_PLACE_STEPS_WHILE_CHANGING = ["in-place-journal", "in-place-replace", "in-place-delete@1", "in-place-delete@2", "in-place-applied"]


@pytest.mark.parametrize("step", IN_PLACE_STEPS_WHILE_CHANGING)
def test_in_place_a_failure_while_the_files_are_replaced_rolls_every_one_back(tree, tmp_path, monkeypatch, step):
    before = snapshot(tmp_path)
    monkeypatch.setenv(FAIL_VARIABLE, step)
    name = step.split("@")[0]
    with pytest.raises(ShakeError, match=f"failure injected at step '{name}'; the input is left as it was") as raised:
        shake_to(tree, fake_core.FakeCore(), in_place=True)
    assert raised.value.exit_code == EXIT_FAILED
    assert snapshot(tmp_path) == before
    assert entries(tree) == ["README.txt", "app", "other"]
    assert stray_files(tmp_path) == []


def stray_files(folder):
    """Whatever a run of vorn left below `folder` of its own."""
    return sorted(path for path in folder.rglob("*") if ".vorn" in path.name)


def test_in_place_keeps_modes_and_reports_what_changed(tree, tmp_path):
    (tree / "app/core.py").chmod(0o640)
    (tree / "app/__init__.py").chmod(0o755)
    new = shaken_in_place_copy(tmp_path)
    report = shake_to(tree, fake_core.FakeCore(), in_place=True)
    assert snapshot(tree) == new
    assert stat.S_IMODE((tree / "app/core.py").stat().st_mode) == 0o640
    assert stat.S_IMODE((tree / "app/__init__.py").stat().st_mode) == 0o755
    root = tree.resolve()
    assert report.work_root == root
    # app/__init__.py and app/sub/__init__.py come back byte for byte: not touched.
    assert report.files_changed == [root / "app/core.py", root / "app/extra.py", root / "app/sub/deep.py"]
    assert entries(tree) == ["README.txt", "app", "other"]
    document = build_document(report, input_root=root, output_root=root, entries=["app.cli"], dry_run=False, in_place=True)
    assert document["files_changed"] == ["app/core.py", "app/extra.py", "app/sub/deep.py"]
    printed = render_text(document, verbose=True)
    assert "  3 files of the input changed in place:\n    app/core.py\n    app/extra.py\n    app/sub/deep.py\n" in printed


def test_in_place_an_input_changed_during_the_run_is_left_alone(tree, tmp_path, monkeypatch):
    original = fake_core.NodesRemover.process_module

    def process_module(self, module_spec, source_path):
        if module_spec == "app.core":
            (tree / "app/extra.py").write_text("def only_dead\ndef edited_meanwhile\n")
        original(self, module_spec, source_path)

    monkeypatch.setattr(fake_core.NodesRemover, "process_module", process_module)
    before = snapshot(tree)
    with pytest.raises(ShakeError, match="app/extra.py changed during the run; the input is left as it was"):
        shake_to(tree, fake_core.FakeCore(), in_place=True)
    assert {path: text for path, text in snapshot(tree).items() if path != Path("app/extra.py")} == {
        path: text for path, text in before.items() if path != Path("app/extra.py")
    }


@contextlib.contextmanager
def unwritable(folder):
    """Make `folder` refuse new entries, for root as well (through the immutable flag)."""
    folder.chmod(0o555)
    flagged = False
    try:
        probe = folder / ".probe"
        try:
            probe.touch()
        except PermissionError:
            pass
        else:
            probe.unlink()
            flagged = subprocess.run(["chattr", "+i", str(folder)], capture_output=True).returncode == 0
            if not flagged:
                pytest.skip("cannot make a folder unwritable here")
        yield
    finally:
        if flagged:
            subprocess.run(["chattr", "-i", str(folder)], check=True)
        folder.chmod(0o755)


def test_in_place_a_folder_that_becomes_unwritable_changes_nothing(tree, tmp_path, monkeypatch):
    original = fake_core.NodesRemover.process_module
    stack = contextlib.ExitStack()

    def process_module(self, module_spec, source_path):
        if module_spec == "app.sub":  # late in the run: app/core.py is rewritten already
            stack.enter_context(unwritable(tree / "app"))
        original(self, module_spec, source_path)

    monkeypatch.setattr(fake_core.NodesRemover, "process_module", process_module)
    before = snapshot(tmp_path)
    message = f"cannot replace {tree.resolve() / 'app/core.py'}: (Permission denied|Operation not permitted); the input is left as it was"
    with stack, pytest.raises(ShakeError, match=message):
        shake_to(tree, fake_core.FakeCore(), in_place=True)
    assert snapshot(tmp_path) == before
    assert entries(tree) == ["README.txt", "app", "other"]


def test_an_output_folder_that_cannot_be_written_is_refused_before_anything_is_written(tree, tmp_path):
    parent = tmp_path / "locked"
    parent.mkdir()
    with unwritable(parent), pytest.raises(ShakeError, match=f"cannot create the lock file {parent}/") as raised:
        shake_to(tree, fake_core.FakeCore(), output_root=parent / "out")
    assert raised.value.exit_code == EXIT_BAD_INPUT
    assert entries(parent) == []


# Signals, sent to a real run.

SIGNAL_CASES = [
    ("copied", False),
    ("removing:greeter.core", False),
    ("shaken", False),
    ("copied", True),
    ("removing:greeter.core", True),
    ("shaken", True),
]


@needs_core
@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
@pytest.mark.parametrize("step, in_place", SIGNAL_CASES, ids=[f"{s}-{'in place' if p else 'output'}" for s, p in SIGNAL_CASES])
def test_a_signal_stops_the_run_and_leaves_everything_as_it_was(tmp_path, step, in_place, signal_number):
    tree = tmp_path / "input"
    subprocess.run(["cp", "-r", str(REPOSITORY / "examples/greeter"), str(tree)], check=True)
    output = make_tree(tmp_path / "out", {"old.py": "old\n"})
    before = snapshot(tmp_path)
    target = ["--in-place"] if in_place else ["-o", str(output), "--force"]
    environment = dict(os.environ, **{PAUSE_VARIABLE: step}, PYTHONPATH=str(REPOSITORY / "python"))
    process = subprocess.Popen(
        [sys.executable, "-m", "vorn", "shake", str(tree), "greeter.cli", *target],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=environment,
    )
    try:
        assert process.stderr.readline() == f"vorn: paused at {step}\n"
        process.send_signal(signal_number)
        out, err = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
    assert process.returncode == 128 + signal_number
    name = signal.Signals(signal_number).name
    state = f"the input {tree} is as it was" if in_place else f"{output} is as it was"
    assert err == f"vorn: interrupted by {name}; {state}\n"
    assert out == ""
    assert snapshot(tmp_path) == before
    assert entries(tmp_path) == ["input", "out"]
    assert entries(tree) == ["greeter"]


@needs_core
def test_a_signal_during_a_lookup_for_the_core_waits_for_the_core_to_return(tmp_path, monkeypatch, capfd):
    # The core takes an exception raised in its lookups for "module not found" and goes
    # on; a signal must not become one there, but stop the run once the core returns.
    tree = tmp_path / "input"
    subprocess.run(["cp", "-r", str(REPOSITORY / "examples/greeter"), str(tree)], check=True)
    real_find = module_spec.find_module_path
    lookups = []

    def find_and_be_interrupted(name):
        lookups.append(name)
        if name == "greeter.core":
            os.kill(os.getpid(), signal.SIGINT)
        return real_find(name)

    monkeypatch.setattr(module_spec, "find_module_path", find_and_be_interrupted)
    with pytest.raises(ShakeError, match="interrupted by SIGINT") as raised:
        shake(ShakeOptions(input_root=tree, entry_modules=["greeter.cli"], output_root=tmp_path / "out"))
    assert raised.value.exit_code == 128 + signal.SIGINT
    # The collection ran to its end: modules looked up after the signal were found.
    assert lookups.index("greeter.core") < len(lookups) - 1
    assert capfd.readouterr().out == ""  # no lookup failed
    assert entries(tmp_path) == ["input"]


def test_in_place_a_module_reached_through_a_link_inside_the_input_keeps_the_link(tmp_path):
    tree = make_tree(
        tmp_path / "input",
        {"pkg/__init__.py": "X = 1\n", "pkg/main.py": "import pkg.alias\n# uses pkg.alias.used\n", "pkg/real.py": "def used\ndef dead\n"},
    )
    (tree / "pkg/alias.py").symlink_to("real.py")
    report = shake(ShakeOptions(input_root=tree, entry_modules=["pkg.main"], in_place=True), core=fake_core.FakeCore())
    assert os.readlink(tree / "pkg/alias.py") == "real.py"
    assert (tree / "pkg/real.py").read_text() == "def used\n"
    assert report.files_changed == [tree.resolve() / "pkg/alias.py"]
    assert entries(tree) == ["pkg"]


def test_an_input_changed_during_a_run_with_an_output_folder_does_not_reach_the_output(tree, tmp_path, monkeypatch):
    original = fake_core.NodesRemover.process_module

    def process_module(self, module_spec, source_path):
        if module_spec == "app.core":
            (tree / "app/core.py").write_text("def edited_meanwhile\n")
            (tree / "app/extra.py").unlink()
        original(self, module_spec, source_path)

    monkeypatch.setattr(fake_core.NodesRemover, "process_module", process_module)
    shake_to(tree, fake_core.FakeCore(), output_root=tmp_path / "out")
    assert "def run\n" in (tmp_path / "out/app/core.py").read_text()
    assert (tree / "app/core.py").read_text() == "def edited_meanwhile\n"


def test_a_file_of_the_work_tree_that_vanishes_stops_the_run_naming_it(tree, tmp_path, monkeypatch):
    original = fake_core.NodesRemover.process_module

    def process_module(self, module_spec, source_path):
        if module_spec == "app.core":
            Path(source_path).unlink()
        original(self, module_spec, source_path)

    monkeypatch.setattr(fake_core.NodesRemover, "process_module", process_module)
    message = f"{tree.resolve() / 'app/core.py'}: removing unreferenced code from module 'app.core' failed: .*No such file.*out is as it was"
    with pytest.raises(ShakeError, match=message):
        shake_to(tree, fake_core.FakeCore(), output_root=tmp_path / "out")
    assert entries(tmp_path) == ["input"]


@pytest.mark.parametrize("in_place", [False, True], ids=["output", "in place"])
def test_a_failure_after_the_tree_is_in_place_says_so(tree, tmp_path, monkeypatch, in_place):
    expected = shaken_in_place_copy(tmp_path)
    monkeypatch.setenv(FAIL_VARIABLE, "committed")
    target = {"in_place": True} if in_place else {"output_root": tmp_path / "out"}
    state = "the input has been changed" if in_place else f"{(tmp_path / 'out').resolve()} is complete"
    with pytest.raises(ShakeError, match=f"failure injected at step 'committed'.*; {state}$"):
        shake_to(tree, fake_core.FakeCore(), **target)
    assert snapshot(tree if in_place else tmp_path / "out") == expected
    assert entries(tree) == ["README.txt", "app", "other"]


# What a downloaded tree may hold in the work folder's place.


def test_a_work_folder_in_the_input_that_is_a_link_is_never_followed(tree, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (tree / ".vorn-work").symlink_to(outside)
    for target in ({"in_place": True}, {"output_root": tmp_path / "out"}):
        with pytest.raises(ShakeError, match="vorn-work is not a folder of vorn's own; move it away") as raised:
            shake_to(tree, fake_core.FakeCore(), **target)
        assert raised.value.exit_code == EXIT_BAD_INPUT
    assert entries(outside) == []
    assert entries(tmp_path) == ["input", "outside"]


PLANTED_JOURNALS = {
    "a file outside": ("../planted.py", "names ../planted.py, outside the input"),
    "backups outside": ("app/planted.py", "backup is a link: the journal beside it is not one this system wrote"),
}


@pytest.mark.parametrize("case", PLANTED_JOURNALS)
def test_a_journal_that_would_reach_out_of_the_input_is_refused(tree, tmp_path, case):
    target, message = PLANTED_JOURNALS[case]
    before = snapshot(tree)
    work = tree / ".vorn-work"
    work.mkdir()
    backups = tmp_path / "backups"  # a folder outside the input, as a link would name it
    backups.mkdir()
    (backups / "0").write_text("someone else's\n")
    if case == "backups outside":
        (work / "backup").symlink_to(backups)
    else:
        (work / "backup").mkdir()
        (work / "backup/0").write_text("planted\n")
    (work / "journal").write_text(json.dumps({"replace": [], "delete": [[target, 0]], "folders": []}))
    with pytest.raises(ShakeError, match=f"{message}; move .* away") as raised:
        shake_to(tree, fake_core.FakeCore(), in_place=True)
    assert raised.value.exit_code == EXIT_BAD_INPUT
    assert entries(tmp_path) == ["backups", "input"]
    assert (backups / "0").read_text() == "someone else's\n"
    assert {path: text for path, text in snapshot(tree).items() if path.parts[0] != ".vorn-work"} == before


def test_two_folders_are_exchanged_in_one_step(tmp_path):
    first, second = make_tree(tmp_path / "first", {"a.py": ""}), make_tree(tmp_path / "second", {"b.py": ""})
    try:
        exchange(first, second)
    except ExchangeUnsupported:
        pytest.skip("this file system cannot exchange folders")
    assert (entries(first), entries(second)) == (["b.py"], ["a.py"])
    with pytest.raises(FileNotFoundError):
        exchange(first, tmp_path / "missing")


def test_links_planted_in_the_work_folder_are_removed_not_followed(tree, tmp_path):
    outside = make_tree(tmp_path / "outside", {"keep.py": "mine\n"})
    (tree / ".vorn-work").mkdir()
    for name in ("tree", "staged", "backup"):
        (tree / ".vorn-work" / name).symlink_to(outside)
    new = shaken_in_place_copy(tmp_path)
    shake_to(tree, fake_core.FakeCore(), in_place=True)
    assert snapshot(tree) == new
    assert entries(tree) == ["README.txt", "app", "other"]
    assert snapshot(outside) == {Path("keep.py"): b"mine\n"}
