"""Where the [tool.vorn] table comes from: the project that vorn is run from (the current
folder upwards, to the repository root or the home folder), never the tree being shaken,
and never a folder that every user may write to. A table that is not the project's own
runs no command and names no path outside the current folder. Runs ``python -m vorn``
in a subprocess with the real core, in the folder and with the HOME each case gives."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from test_driver import make_tree
from vorn.errors import EXIT_BAD_INPUT, EXIT_OK

VORN = [sys.executable, "-m", "vorn"]

APP = {
    "app/__init__.py": "",
    "app/main.py": "from app.core import used\n\nprint(used())\n",
    "app/core.py": "def used():\n    return 'used'\n\n\ndef dead():\n    return 'dead'\n",
}


def hostile_table(tmp_path):
    """A table that, if read, runs commands and writes a report over a file of the user's."""
    marker = tmp_path / "ran"
    return (
        "[tool.vorn]\n"
        'entries = ["app.main"]\n'
        f'trace = "touch {marker}"\n'
        f'check = "touch {marker}"\n'
        f'report = "{tmp_path / "victim.txt"}"\n'
    )


def vorn(arguments, cwd, home):
    # The package under test comes first on PYTHONPATH as an absolute path: the runs
    # change folder.
    path = [str(Path(__file__).resolve().parents[2] / "python"), *filter(None, [os.environ.get("PYTHONPATH")])]
    environment = dict(os.environ, HOME=str(home), PYTHONPATH=os.pathsep.join(path))
    return subprocess.run([*VORN, *map(str, arguments)], capture_output=True, text=True, cwd=cwd, env=environment)


def layout(tmp_path, case):
    """(folder to run in, INPUT, where the hostile pyproject.toml goes, HOME) for `case`."""
    home = tmp_path / "home"
    work = tmp_path / "work"
    if case == "inside INPUT":
        return work, tmp_path / "downloads/pkg", tmp_path / "downloads/pkg", home
    if case == "in a parent folder of INPUT":
        return work, tmp_path / "downloads/pkg/src", tmp_path / "downloads/pkg", home
    if case == "below the current folder, inside INPUT":
        # Run from a folder of INPUT: the file of a folder strictly inside INPUT is the tree's.
        return tmp_path / "tree/app", tmp_path / "tree", tmp_path / "tree/app", home
    if case == "in a shared folder above the current folder":
        shared = tmp_path / "shared"
        shared.mkdir()
        shared.chmod(0o1777)  # as /tmp is
        return shared / "me/work", shared / "me/work/input", shared, home
    if case == "above the repository root":
        (tmp_path / "above/repo/.git").mkdir(parents=True)
        return tmp_path / "above/repo/sub", tmp_path / "above/repo/sub/input", tmp_path / "above", home
    if case == "above a Mercurial repository root":
        (tmp_path / "above/repo/.hg").mkdir(parents=True)
        return tmp_path / "above/repo", tmp_path / "above/repo/input", tmp_path / "above", home
    if case == "above the home folder":
        return home / "proj", home / "proj/input", tmp_path, home
    raise AssertionError(case)


HOSTILE_PLACES = [
    "inside INPUT",
    "in a parent folder of INPUT",
    "below the current folder, inside INPUT",
    "in a shared folder above the current folder",
    "above the repository root",
    "above a Mercurial repository root",
    "above the home folder",
]


@pytest.mark.parametrize("case", HOSTILE_PLACES)
@pytest.mark.parametrize("mode", ["output", "dry-run"])
def test_a_pyproject_toml_outside_the_project_is_never_read(tmp_path, case, mode):
    cwd, input_root, hostile_folder, home = layout(tmp_path, case)
    make_tree(input_root, APP)
    cwd.mkdir(parents=True, exist_ok=True)
    home.mkdir(parents=True, exist_ok=True)
    make_tree(hostile_folder, {"pyproject.toml": hostile_table(tmp_path)})
    (tmp_path / "victim.txt").write_text("the user's file\n")
    target = ["--dry-run"] if mode == "dry-run" else ["-o", tmp_path / "out"]
    result = vorn(["shake", input_root, "app.main", *target, "--report", tmp_path / "report.json", "-v"], cwd, home)
    assert result.returncode == EXIT_OK, result.stderr
    assert not (tmp_path / "ran").exists()
    assert (tmp_path / "victim.txt").read_text() == "the user's file\n"
    assert json.loads((tmp_path / "report.json").read_text())["config"] is None
    assert "configuration:" not in result.stdout


# (folder to run in, where the project's pyproject.toml goes, INPUT), relative to tmp_path
PROJECT_PLACES = {
    "the current folder": ("proj", "proj", "proj/src"),
    "a folder above, below the repository root": ("repo/a/b", "repo", "repo/a/b/src"),
    "the home folder": ("home/proj", "home", "home/proj/src"),
    "INPUT, run from inside it": ("tree/app", "tree", "tree"),
    "INPUT, run from it": ("tree", "tree", "tree"),
}


@pytest.mark.parametrize("case", PROJECT_PLACES.values(), ids=PROJECT_PLACES.keys())
def test_the_projects_own_table_is_read_commands_and_all_and_named(tmp_path, case):
    cwd, project, input_root = (tmp_path / part for part in case)
    (tmp_path / "repo/.git").mkdir(parents=True)
    make_tree(input_root, APP)
    cwd.mkdir(parents=True, exist_ok=True)
    marker = tmp_path / "ran"
    (project / "pyproject.toml").write_text(
        '[tool.vorn]\nentries = ["app.main"]\n'
        f'check = "touch {marker}"\nreport = "{tmp_path / "report.json"}"\nreport-html = "{tmp_path / "report.html"}"\n'
    )
    result = vorn(["shake", input_root, "--dry-run", "-v"], cwd, tmp_path / "home")
    assert result.returncode == EXIT_OK, result.stderr
    assert marker.exists()
    config_file = str(project / "pyproject.toml")
    assert json.loads((tmp_path / "report.json").read_text())["config"] == config_file
    assert f"  configuration: {config_file}" in result.stdout.splitlines()
    assert config_file in (tmp_path / "report.html").read_text()
    assert f"vorn: configuration: {config_file}" in result.stderr  # --verbose says it first


def another_projects_table(tmp_path, key_line):
    """The current folder's project, whose folder does not hold INPUT."""
    make_tree(tmp_path / "elsewhere/input", APP)
    (tmp_path / "proj").mkdir()
    (tmp_path / "proj/pyproject.toml").write_text(f'[tool.vorn]\nentries = ["app.main"]\n{key_line}\n')
    return tmp_path / "proj", tmp_path / "elsewhere/input"


@pytest.mark.parametrize(
    "key_line, message",
    [
        ('check = "touch ../ran"', "[tool.vorn] 'check' runs a command"),
        ('trace = "touch ../ran"', "[tool.vorn] 'trace' runs a command"),
        ('report = "../victim.txt"', "[tool.vorn] 'report' names"),
        ('output = "/tmp/vorn-out-of-another-project"', "[tool.vorn] 'output' names"),
    ],
    ids=["check", "trace", "report outside the current folder", "output outside the current folder"],
)
def test_a_table_that_is_not_the_projects_own_runs_nothing_and_writes_nowhere_else(tmp_path, key_line, message):
    cwd, input_root = another_projects_table(tmp_path, key_line)
    (tmp_path / "victim.txt").write_text("the user's file\n")
    result = vorn(["shake", input_root, "--dry-run"], cwd, tmp_path / "home")
    assert result.returncode == EXIT_BAD_INPUT
    assert result.stderr.startswith(f"vorn: {cwd / 'pyproject.toml'}: {message}"), result.stderr
    assert "--config" in result.stderr
    assert not (tmp_path / "ran").exists() and not Path("/tmp/vorn-out-of-another-project").exists()
    assert (tmp_path / "victim.txt").read_text() == "the user's file\n"
    # Named with --config, the same file is the user's own.
    result = vorn(["shake", input_root, "--dry-run", "--config", cwd / "pyproject.toml", "-q"], cwd, tmp_path / "home")
    assert result.returncode == EXIT_OK, result.stderr


def test_a_table_that_is_not_the_projects_own_gives_its_other_options(tmp_path):
    cwd, input_root = another_projects_table(tmp_path, 'output = "out"\nreport = "r.json"\ncheck = "false"')
    # The command line's --check stands in place of the table's.
    result = vorn(["shake", input_root, "--check", "true", "-q"], cwd, tmp_path / "home")
    assert result.returncode == EXIT_OK, result.stderr
    assert (cwd / "out/app/core.py").exists()
    assert json.loads((cwd / "r.json").read_text())["config"] == str(cwd / "pyproject.toml")


def test_verbose_says_which_files_were_passed_over(tmp_path):
    cwd, input_root, hostile_folder, home = layout(tmp_path, "below the current folder, inside INPUT")
    make_tree(input_root, APP)
    make_tree(hostile_folder, {"pyproject.toml": hostile_table(tmp_path)})
    result = vorn(["shake", input_root, "app.main", "--dry-run", "-v"], cwd, home)
    assert result.returncode == EXIT_OK, result.stderr
    assert f"vorn: passed over {hostile_folder / 'pyproject.toml'}: it lies inside INPUT" in result.stderr
    assert not (tmp_path / "ran").exists()
