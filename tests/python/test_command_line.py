"""The command line as a user runs it: ``python -m vorn`` (and the ``vorn`` script) in a
subprocess, on small packages written by each test, with the real core."""

import json
import os
import pty
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from vorn.errors import EXIT_BAD_INPUT, EXIT_CHECK_DIFFERS, EXIT_FAILED, EXIT_OK
from vorn.reports.document import SCHEMA_PATH

VORN = [sys.executable, "-m", "vorn"]
CONSOLE_SCRIPT = Path(sys.executable).parent / "vorn"

# A package whose program (app.main) uses part of it: app.core.dead and app.extra go.
APP = {
    "app/__init__.py": "",
    "app/main.py": "from app.core import used\n\nif __name__ == '__main__':\n    print(used())\n",
    "app/core.py": (
        "import os\n\n\ndef used():\n    return 'used'\n\n\ndef dead():\n    return 'dead'\n\n\n"
        "class Unused:\n    pass\n"
    ),
    "app/extra.py": "def extra():\n    return 1\n",
    "app/sub/__init__.py": "",
    "app/sub/lonely.py": "LONELY = 1\n",
}


def make_tree(root, files):
    for relative, text in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, bytes):
            path.write_bytes(text)
        else:
            path.write_text(text)
    return root


def snapshot(root):
    return {path.relative_to(root).as_posix(): path.read_bytes() for path in sorted(root.rglob("*")) if path.is_file()}


def vorn(*arguments, cwd=None):
    return subprocess.run([*VORN, *map(str, arguments)], capture_output=True, text=True, cwd=cwd)


def read_report(path):
    """The JSON report at `path`, checked against its schema when jsonschema is installed
    (scripts/setup installs it; test_json_report_follows_its_schema_and_the_tree needs it)."""
    document = json.loads(Path(path).read_text())
    try:
        import jsonschema
    except ImportError:
        return document
    jsonschema.Draft202012Validator(json.loads(SCHEMA_PATH.read_text())).validate(document)
    return document


@pytest.fixture
def app(tmp_path):
    return make_tree(tmp_path / "input", APP)


# ----- Configuration in pyproject.toml -----


def test_configuration_supplies_the_options(app, tmp_path):
    (app / "pyproject.toml").write_text(
        '[tool.vorn]\nentries = ["app.main"]\noutput = "../out"\nkeep = ["app.core.dead"]\n'
        'aliases = { "vendored.six" = "six" }\nmax-passes = 50\n'
    )
    result = vorn("shake", app, cwd=app)  # run from the project: the table is its own
    assert result.returncode == EXIT_OK, result.stderr
    out = tmp_path / "out"  # relative to the configuration file's folder
    assert "def dead" in (out / "app/core.py").read_text()
    assert "class Unused" not in (out / "app/core.py").read_text()


def test_command_line_replaces_the_configuration(app, tmp_path):
    (app / "pyproject.toml").write_text(
        '[tool.vorn]\nentries = ["app.main"]\noutput = "../out"\nkeep = ["app.core.dead"]\n'
    )
    result = vorn("shake", app, "-o", tmp_path / "other", "--keep", "app.core.Unused", cwd=app)
    assert result.returncode == EXIT_OK, result.stderr
    assert not (tmp_path / "out").exists()
    core = (tmp_path / "other/app/core.py").read_text()
    assert "class Unused" in core and "def dead" not in core


# ----- Layout of the shaken files -----

CORE_WITH_COMMENTS = (
    "import os  # noqa\n\n\n# Used.\ndef used():\n    return 'used'  # type: ignore\n\n\n"
    "# Not used.\ndef dead():\n    return 'dead'\n\n\nclass Unused:\n    pass\n"
)


@pytest.mark.parametrize(
    "options, expected, untouched",
    [
        ([], "\n\n# Used.\ndef used():\n    return 'used'  # type: ignore\n\n\n\n\n", ("left_as_is", "nothing_removed")),
        (["--keep-line-numbers"], "\n\n\n# Used.\ndef used():\n    return 'used'  # type: ignore\n" + "\n" * 9,
         ("left_as_is", "nothing_removed")),
        (["--layout", "regenerate"], "def used():\n    return 'used'\n\n\n", ("rewritten", None)),
    ],
    ids=["preserve", "keep line numbers", "regenerate"],
)
def test_layout_of_the_shaken_files(tmp_path, options, expected, untouched):
    files = {**APP, "app/core.py": CORE_WITH_COMMENTS, "app/__init__.py": "# The app.\n"}
    make_tree(tmp_path / "input", files)
    result = vorn("shake", "input", "app.main", "-o", "out", "--report", "report.json", *options, cwd=tmp_path)
    assert result.returncode == EXIT_OK, result.stderr
    assert (tmp_path / "out/app/core.py").read_text() == expected
    # A package's __init__ without statements, which nothing is removed from: preserving,
    # it is left byte for byte and not counted as shaken.
    states = {file["path"]: (file["state"], file["reason"]) for file in read_report(tmp_path / "report.json")["files"]}
    assert states["app/__init__.py"] == untouched
    if untouched[1] == "nothing_removed":
        assert (tmp_path / "out/app/__init__.py").read_text() == "# The app.\n"


def test_configuration_chooses_the_layout(app, tmp_path):
    (app / "app/core.py").write_text(CORE_WITH_COMMENTS)
    (app / "pyproject.toml").write_text('[tool.vorn]\nentries = ["app.main"]\noutput = "../out"\nlayout = "regenerate"\n')
    result = vorn("shake", app, cwd=app)
    assert result.returncode == EXIT_OK, result.stderr
    assert (tmp_path / "out/app/core.py").read_text() == "def used():\n    return 'used'\n\n\n"


def test_command_line_options_exclude_the_configurations_alternatives(app, tmp_path):
    (app / "pyproject.toml").write_text('[tool.vorn]\nentries = ["app.main"]\noutput = "../out"\nverbose = true\n')
    before = snapshot(app)
    result = vorn("shake", app, "--dry-run", "-q", cwd=app)
    assert (result.returncode, result.stdout) == (EXIT_OK, "")
    result = vorn("shake", app, "--in-place", cwd=app)
    assert result.returncode == EXIT_OK, result.stderr
    assert not (tmp_path / "out").exists() and snapshot(app) != before
    assert "    app/sub/lonely.py" in result.stdout  # verbose, from the file


def test_configuration_is_found_in_a_parent_folder_or_given(tmp_path):
    project = tmp_path / "project"
    make_tree(project / "src", APP)
    (project / "pyproject.toml").write_text('[project]\nname = "x"\n\n[tool.vorn]\nentries = ["app.main"]\n')
    result = vorn("shake", project / "src", "-o", tmp_path / "out", cwd=project / "src")
    assert result.returncode == EXIT_OK, result.stderr
    # A nearer pyproject.toml without [tool.vorn] does not hide it.
    (project / "src/pyproject.toml").write_text('[project]\nname = "inner"\n')
    assert vorn("shake", project / "src", "-o", tmp_path / "out2", cwd=project / "src").returncode == EXIT_OK
    # --config names the file outright.
    (tmp_path / "elsewhere.toml").write_text('[tool.vorn]\nentries = ["app.nothing"]\n')
    result = vorn("shake", project / "src", "-o", tmp_path / "out3", "--config", tmp_path / "elsewhere.toml", cwd=project)
    assert result.returncode == EXIT_BAD_INPUT and "entry module 'app.nothing' not found" in result.stderr


@pytest.mark.parametrize(
    "table, message",
    [
        ('entry = ["app.main"]\n', "unknown key 'entry' in [tool.vorn]"),
        ('entries = ["app.main"]\nforce = true\n', "unknown key 'force' in [tool.vorn]"),
        ('entries = "app.main"\n', "[tool.vorn] 'entries' must be a list of strings"),
        ('entries = ["app.main"]\nmax-passes = "many"\n', "[tool.vorn] 'max-passes' must be an integer"),
        ('entries = ["app.main"]\nverbose = 1\n', "[tool.vorn] 'verbose' must be true or false"),
        ("entries = [\n", "invalid TOML"),
    ],
    ids=["unknown key", "run-only option", "list as string", "integer as string", "flag as integer", "bad toml"],
)
def test_configuration_errors_name_the_key_and_the_file(app, tmp_path, table, message):
    (app / "pyproject.toml").write_text("[tool.vorn]\n" + table)
    result = vorn("shake", app, "-o", tmp_path / "out", cwd=app)
    assert result.returncode == EXIT_BAD_INPUT
    assert result.stderr.startswith(f"vorn: {app / 'pyproject.toml'}: ")
    assert message in result.stderr
    assert not (tmp_path / "out").exists()


def test_every_option_but_the_run_only_ones_is_a_configuration_key():
    from vorn import cli, config

    shake_parser = cli.build_parser().shake_parser
    keys = config.known_keys(shake_parser)
    for key in (
        "entries", "package", "keep", "safe-decorators", "aliases", "output", "max-passes", "check", "report",
        "trace", "trace-timeout", "drop-unreached", "no-string-modules",
    ):
        assert key in keys
    for run_only in ("force", "in-place", "dry-run", "config", "input", "help"):
        assert run_only not in keys
    # A flag is named as on the command line; a number of seconds may be written as an
    # integer or a float.
    table = {"drop-unreached": True, "no-string-modules": True, "trace": "python -m app", "trace-timeout": 30}
    values = config.values_from_table(table, Path("pyproject.toml"), shake_parser)
    assert values == {"drop_unreached": True, "string_modules": False, "trace": "python -m app", "trace_timeout": 30.0}
    assert type(values["trace_timeout"]) is float
    values = config.values_from_table({"no-string-modules": False, "trace-timeout": 2.5}, Path("pyproject.toml"), shake_parser)
    assert values == {"string_modules": True, "trace_timeout": 2.5}
    for wrong in ("30", True):
        with pytest.raises(config.ConfigError, match="'trace-timeout' must be a number"):
            config.values_from_table({"trace-timeout": wrong}, Path("pyproject.toml"), shake_parser)
    for wrong in (float("inf"), float("nan"), 0, -5):
        with pytest.raises(config.ConfigError, match="'trace-timeout' must be a finite number of seconds more than 0"):
            config.values_from_table({"trace-timeout": wrong}, Path("pyproject.toml"), shake_parser)
    # An option added to the parser is a key with no more code.
    shake_parser.add_argument("--some-new-flag", action="store_true")
    shake_parser.add_argument("--some-new-option", metavar="VALUE")
    values = config.values_from_table({"some-new-flag": True, "some-new-option": "x"}, Path("pyproject.toml"), shake_parser)
    assert values == {"some_new_flag": True, "some_new_option": "x"}


# ----- Errors -----

# (file text, the message CPython gives)
SYNTAX_ERRORS = {
    "invalid syntax": b"x = 1\ndef f(\xc3\xa9, :\n    pass\n",
    "indentation": b"def f():\nreturn 1\n",
    "tabs and spaces": b"if x:\n\tpass\n        pass\n",
    "never closed": b"x = (1,\n",
    "crlf lines": b"x = 1\r\ny = )\r\n",
    "byte order mark": b"\xef\xbb\xbfx = '\xc3\xa9'  ?\n",
}


@pytest.mark.parametrize("source", SYNTAX_ERRORS.values(), ids=SYNTAX_ERRORS.keys())
def test_syntax_error_three_folders_deep_is_reported_as_cpython_reports_it(tmp_path, source):
    tree = make_tree(
        tmp_path / "input",
        {
            "app/__init__.py": "",
            "app/main.py": "import app.a.b.c.broken\n",
            "app/a/__init__.py": "",
            "app/a/b/__init__.py": "",
            "app/a/b/c/__init__.py": "",
            "app/a/b/c/broken.py": source,
        },
    )
    before = snapshot(tree)
    result = subprocess.run([*VORN, "shake", "input", "app.main", "-o", "out"], capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == EXIT_FAILED
    with pytest.raises(SyntaxError) as expected:
        compile(source, "input/app/a/b/c/broken.py", "exec")
    error = expected.value
    header, *drawn = result.stderr.splitlines()
    assert header == f"input/app/a/b/c/broken.py:{error.lineno}:{error.offset}: {type(error).__name__}: {error.msg}"
    # The source line and the caret, exactly as CPython's traceback draws them.
    import traceback

    assert drawn == "".join(traceback.format_exception_only(error)).splitlines()[1:-1]
    assert not re.search(r"\.cpp|range:|ParseError|std::", result.stderr)
    assert snapshot(tree) == before


def test_a_run_stopped_by_a_syntax_error_writes_nothing(tmp_path):
    make_tree(tmp_path / "input", {"app/__init__.py": "", "app/main.py": "import app.a.b.c.broken\n",
                                   "app/a/b/c/broken.py": "def f(:\n"})
    result = vorn("shake", "input", "app.main", "-o", "out", cwd=tmp_path)
    assert result.returncode == EXIT_FAILED
    assert not (tmp_path / "out").exists()


def test_debug_keeps_the_cores_own_text(tmp_path):
    make_tree(tmp_path / "input", {"app/__init__.py": "", "app/main.py": "def f(:\n"})
    plain = vorn("shake", "input", "app.main", "-o", "out", cwd=tmp_path)
    debug = vorn("shake", "input", "app.main", "-o", "out2", "--debug", cwd=tmp_path)
    assert plain.returncode == debug.returncode == EXIT_FAILED
    assert plain.stderr == "input/app/main.py:1:7: SyntaxError: invalid syntax\n    def f(:\n          ^\n"
    assert plain.stderr in debug.stderr
    assert "ParseError { kind: SyntaxError" in debug.stderr and "range: 6..7" in debug.stderr


@pytest.mark.parametrize(
    "arguments, files, code, message",
    [
        (["shake", "input", "app.nope", "-o", "out"], APP, EXIT_BAD_INPUT, "vorn: entry module 'app.nope' not found in"),
        (["shake", "missing", "app.main", "-o", "out"], APP, EXIT_BAD_INPUT, "vorn: input folder missing does not exist"),
        (["shake", "input", "-o", "out"], APP, EXIT_BAD_INPUT, "vorn: no entry module given"),
        (["shake", "input", "app.main", "--check-output", "-o", "out"], APP, EXIT_BAD_INPUT, "vorn: --check-output needs --check"),
        (["shake", "input", "app.main", "--layout", "regenerate", "--keep-line-numbers", "-o", "out"], APP, EXIT_BAD_INPUT,
         "vorn: --keep-line-numbers needs --layout preserve"),
    ],
    ids=["entry not found", "no input folder", "no entry", "check-output alone", "line numbers regenerated"],
)
def test_other_stops_are_one_line_for_the_user(tmp_path, arguments, files, code, message):
    make_tree(tmp_path / "input", files)
    result = vorn(*arguments, cwd=tmp_path)
    assert result.returncode == code
    assert result.stderr.startswith(message), result.stderr
    assert len(result.stderr.splitlines()) == 1
    assert not re.search(r"\.cpp|std::|os error", result.stderr)


# ----- Reports -----

MANY = {
    "many/__init__.py": "",
    "many/main.py": "".join(f"from many.m{i} import used{i}\n" for i in range(12))
    + "print(" + " + ".join(f"used{i}()" for i in range(12)) + ")\n",
    **{
        f"many/m{i}.py": f"def used{i}():\n    return {i}\n\n\n" + f"def dead{i}():\n    return '{'x' * (10 * i)}'\n"
        for i in range(12)
    },
    **{f"many/unreached{i}.py": "X = 1\n" for i in range(3)},
}


def test_text_report_is_short_and_verbose_lists_everything(tmp_path):
    make_tree(tmp_path / "input", MANY)
    short = vorn("shake", "input", "many.main", "-o", "out", cwd=tmp_path)
    assert short.returncode == EXIT_OK, short.stderr
    lines = short.stdout.splitlines()
    assert lines[0] == f"vorn: shook package 'many' (in {(tmp_path / 'out').resolve()})"
    # many/__init__.py, which nothing is removed from, is left as it is.
    assert "  12 files rewritten, 0 deleted, 12 statements removed" in lines
    assert "  1 module with nothing removed, left as it is (0 B); --verbose lists it" in lines
    removals = [line for line in lines if line.endswith("(1 statement)")]
    assert len(removals) == 10
    assert removals[0].endswith("many/m11.py (1 statement)") and removals[-1].endswith("many/m2.py (1 statement)")
    assert "  3 modules not reached, left as they are (18 B); --verbose lists them" in lines
    assert "unreached0" not in short.stdout
    verbose = vorn("shake", "input", "many.main", "-o", "out2", "-v", cwd=tmp_path)
    assert len([line for line in verbose.stdout.splitlines() if line.endswith("(1 statement)")]) == 12
    assert "\n    many/unreached0.py\n    many/unreached1.py\n    many/unreached2.py" in verbose.stdout
    quiet = vorn("shake", "input", "many.main", "-o", "out3", "-q", cwd=tmp_path)
    assert (quiet.returncode, quiet.stdout, quiet.stderr) == (EXIT_OK, "", "")


def test_json_report_follows_its_schema_and_the_tree(app, tmp_path):
    jsonschema = pytest.importorskip("jsonschema")
    result = vorn("shake", app, "app.main", "-o", tmp_path / "out", "--report", tmp_path / "report.json", "-q")
    assert result.returncode == EXIT_OK, result.stderr
    document = json.loads((tmp_path / "report.json").read_text())
    jsonschema.Draft202012Validator(json.loads(SCHEMA_PATH.read_text())).validate(document)
    out = (tmp_path / "out").resolve()
    states = {file["path"]: file["state"] for file in document["files"]}
    assert states == {
        "app/__init__.py": "left_as_is",  # nothing removed from it: left byte for byte
        "app/core.py": "rewritten",
        "app/main.py": "left_as_is",
        "app/extra.py": "not_reached",
        "app/sub/__init__.py": "not_reached",
        "app/sub/lonely.py": "not_reached",
    }
    for file in document["files"]:
        assert file["bytes_before"] == len(APP[file["path"]].encode())
        assert file["bytes_after"] == (out / file["path"]).stat().st_size
    assert document["bytes_before"] == sum(f["bytes_before"] for f in document["files"] if f["state"] == "rewritten")
    assert document["statements_removed"] == 3  # import os, dead, Unused
    assert set(document["seconds"]) == {"copy", "collect", "count", "remove"}
    assert document["output"] == str(out) and document["check"] is None and document["unresolved_imports"] == []


def test_unresolved_imports_reach_the_json_document(tmp_path):
    from types import SimpleNamespace

    from vorn.driver import ShakeReport
    from vorn.reports.document import build_document

    report = ShakeReport(work_root=tmp_path, packages=["app"])
    report.unresolved_imports.append(SimpleNamespace(path=tmp_path / "app/plugins.py", line=7, expression='"app." + name'))
    document = build_document(report, input_root=tmp_path, output_root=tmp_path, entries=["app.main"], dry_run=False, in_place=False)
    assert document["unresolved_imports"] == [{"path": "app/plugins.py", "line": 7, "expression": '"app." + name'}]
    from vorn.reports.text import render_text

    lines = render_text(document).splitlines()
    heading = lines.index(
        "  1 import by a computed name with no literal package part, not followed "
        "(give the modules they load as entries, or use --trace):"
    )
    assert lines[heading + 1] == '    app/plugins.py:7: "app." + name'
    # Without --verbose the first ten are listed, with it every one.
    for line in range(8, 20):
        report.unresolved_imports.append(SimpleNamespace(path=tmp_path / "app/plugins.py", line=line, expression="f(name)"))
    document = build_document(report, input_root=tmp_path, output_root=tmp_path, entries=["app.main"], dry_run=False, in_place=False)
    short = [line for line in render_text(document).splitlines() if line.startswith("    app/plugins.py:")]
    assert short == ['    app/plugins.py:7: "app." + name', *(f"    app/plugins.py:{line}: f(name)" for line in range(8, 17))]
    assert "    ... and 3 more; --verbose lists them" in render_text(document).splitlines()
    verbose = [line for line in render_text(document, verbose=True).splitlines() if line.startswith("    app/plugins.py:")]
    assert len(verbose) == 13


KEEP_CASES = {
    # A name of a module nothing imports: the module is reached and kept with it.
    "app.sub.lonely.LONELY": False,
    "app.core.dead": False,
    "app.core": False,
    "os.path.join": False,
    "app.core.nothing_by_this_name": True,
    "app.nowhere.f": True,
    "nowhere_at_all": True,
}


def test_names_to_keep_reach_their_modules_and_unknown_ones_are_warned_of(app, tmp_path):
    options = [f"--keep={name}" for name in KEEP_CASES]
    options += ["--safe-decorator=functools.cache", "--safe-decorator=app.core.no_decorator", "--alias=six=app.nothing"]
    report_path = tmp_path / "report.json"
    result = vorn("shake", app, "app.main", "-o", tmp_path / "out", "--drop-unreached", "--report", report_path, *options)
    assert result.returncode == EXIT_OK, result.stderr
    out = tmp_path / "out"
    assert "LONELY" in (out / "app/sub/lonely.py").read_text()
    assert "def dead" in (out / "app/core.py").read_text()
    assert not (out / "app/extra.py").exists()
    document = read_report(report_path)
    unknown = [name for name, warned in KEEP_CASES.items() if warned]
    assert document["warnings"] == [
        *({"option": "--keep", "name": name} for name in unknown),
        {"option": "--safe-decorator", "name": "app.core.no_decorator"},
        {"option": "--alias", "name": "app.nothing"},
    ]
    for name in unknown:
        assert f"warning: --keep {name!r} names nothing the run finds" in result.stdout


# ----- Dry run and diff -----


def test_dry_run_writes_nothing_and_reports(app, tmp_path):
    before = snapshot(app)
    result = vorn("shake", app, "app.main", "--dry-run", "--report", tmp_path / "report.json")
    assert result.returncode == EXIT_OK, result.stderr
    assert "(dry run, nothing written)" in result.stdout.splitlines()[0]
    assert snapshot(app) == before
    document = read_report(tmp_path / "report.json")
    assert document["dry_run"] is True and document["output"] is None
    assert document["statements_removed"] == 3
    # With an output folder named, or an existing one that is not empty, the dry run
    # writes nothing there either.
    assert vorn("shake", app, "app.main", "--dry-run", "-o", tmp_path / "out").returncode == EXIT_OK
    assert not (tmp_path / "out").exists()
    make_tree(tmp_path / "full", {"keep.txt": "mine"})
    assert vorn("shake", app, "app.main", "--dry-run", "-o", tmp_path / "full").returncode == EXIT_OK
    assert vorn("shake", app, "app.main", "--dry-run", "--in-place").returncode == EXIT_OK
    assert snapshot(tmp_path / "full") == {"keep.txt": b"mine"} and snapshot(app) == before


@pytest.mark.parametrize("mode", ["output", "dry-run", "in-place"])
def test_diff_applied_to_the_input_gives_the_output(app, tmp_path, mode):
    git = shutil.which("git")
    if git is None:
        pytest.skip("git is needed to apply the diff")
    (app / "app/extra.py").write_bytes(b"def extra():\n    return 1")  # no final line break
    (app / "app/core.py").write_text(APP["app/core.py"] + "import app.extra\n")  # reached, then emptied
    reference = tmp_path / "reference"
    assert vorn("shake", app, "app.main", "-o", reference, "-q").returncode == EXIT_OK
    original = tmp_path / "original"
    shutil.copytree(app, original)
    arguments = {"output": ["-o", tmp_path / "out"], "dry-run": ["--dry-run"], "in-place": ["--in-place"]}[mode]
    result = vorn("shake", app, "app.main", "--diff", *arguments)
    assert result.returncode == EXIT_OK, result.stderr
    assert result.stdout.startswith("diff --git a/app/__init__.py b/app/__init__.py\n") or result.stdout.startswith("diff --git")
    assert "deleted file mode 100644\n--- a/app/extra.py\n+++ /dev/null\n" in result.stdout
    assert "\\ No newline at end of file" in result.stdout
    assert "vorn: shook package 'app'" in result.stderr  # the report makes way for the diff
    applied = subprocess.run([git, "apply", "-"], input=result.stdout, text=True, cwd=original, capture_output=True)
    assert applied.returncode == 0, applied.stderr
    assert {k: v for k, v in snapshot(original).items() if k.endswith(".py")} == snapshot(reference)


# ----- Check -----

FAILS_ONLY_WHEN_SHAKEN = "python -c \"import app.core; print(app.core.dead())\""
PRINTS_DIFFERENTLY = "python -c \"import app.core; print(hasattr(app.core, 'dead'))\""
# Latin-1 bytes, \xe9 on the input and \xe8 on the output: the same text once decoded as UTF-8 with replacement.
PRINTS_LATIN_1_DIFFERENTLY = (
    "python -c \"import sys, app.core; sys.stdout.buffer.write(b'\\xe9' if hasattr(app.core, 'dead') else b'\\xe8')\""
)


@pytest.mark.parametrize(
    "command, compare_output, code",
    [
        ("python -m app.main", False, EXIT_OK),
        ("python -m app.main", True, EXIT_OK),
        (FAILS_ONLY_WHEN_SHAKEN, False, EXIT_CHECK_DIFFERS),
        (PRINTS_DIFFERENTLY, False, EXIT_OK),
        (PRINTS_DIFFERENTLY, True, EXIT_CHECK_DIFFERS),
        (PRINTS_LATIN_1_DIFFERENTLY, True, EXIT_CHECK_DIFFERS),
    ],
    ids=[
        "same",
        "same output",
        "fails only when shaken",
        "output differs, not compared",
        "output differs",
        "output differs in bytes that are not UTF-8",
    ],
)
def test_check_runs_the_command_on_input_and_output(app, tmp_path, command, compare_output, code):
    out = tmp_path / "out"
    arguments = ["shake", app, "app.main", "-o", out, "--check", command, "--report", tmp_path / "r.json"]
    result = vorn(*arguments, *(["--check-output"] if compare_output else []))
    assert result.returncode == code, result.stderr
    check = read_report(tmp_path / "r.json")["check"]
    assert check["same"] == (code == EXIT_OK)
    assert check["input"]["exit_code"] == 0
    if code == EXIT_CHECK_DIFFERS:
        assert "vorn: check failed" in result.stderr
        assert f"shaken output left in {out.resolve()}" in result.stderr
        assert "--- on the input: exit code 0" in result.stderr
        assert f"--- on the output: exit code {check['output']['exit_code']}" in result.stderr
        assert (out / "app/core.py").exists()
    # Checking leaves no bytecode caches in the input.
    assert not list(app.rglob("__pycache__"))


def test_check_in_place_runs_the_input_before_shaking(app):
    result = vorn("shake", app, "app.main", "--in-place", "--check", FAILS_ONLY_WHEN_SHAKEN)
    assert result.returncode == EXIT_CHECK_DIFFERS
    assert "--- on the input: exit code 0" in result.stderr and "dead" in result.stderr


@pytest.mark.parametrize("mode", ["in-place", "dry-run"])
def test_check_sees_the_shaken_tree_alone_and_leaves_no_work_folder(app, tmp_path, mode):
    # The top-level listing of the tree the command imports from is the same before and
    # after a shake, so the check passes only if the output side sees no work folder of
    # the run (in place, the work folder lies inside the input until the shaken files are
    # in place). The command runs in the current folder, and lists the tree through its
    # place on PYTHONPATH.
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    arguments = ["--in-place"] if mode == "in-place" else ["--dry-run"]
    list_tree = "python -c \"import os, app; print(*sorted(os.listdir(os.path.dirname(os.path.dirname(app.__file__)))))\""
    result = subprocess.run(
        [*VORN, "shake", str(app), "app.main", *arguments, "--check", list_tree, "--check-output", "--report", str(tmp_path / "r.json")],
        capture_output=True,
        text=True,
        env=dict(os.environ, TMPDIR=str(temporary)),
    )
    assert result.returncode == EXIT_OK, result.stderr
    check = read_report(tmp_path / "r.json")["check"]
    assert check["input"]["stdout"] == check["output"]["stdout"] == "app\n"
    assert sorted(os.listdir(app)) == ["app"] and os.listdir(temporary) == []
    assert ("def dead" in (app / "app/core.py").read_text()) == (mode == "dry-run")


# ----- Conventions -----


@pytest.mark.parametrize("command", [VORN, [str(CONSOLE_SCRIPT)]], ids=["python -m vorn", "vorn"])
def test_version_and_help(command):
    if not Path(command[0]).exists():
        pytest.skip(f"{command[0]} is not installed")
    version = subprocess.run([*command, "--version"], capture_output=True, text=True)
    assert version.returncode == 0 and re.fullmatch(r"vorn \S+\n", version.stdout)
    help_text = subprocess.run([*command, "shake", "--help"], capture_output=True, text=True)
    assert help_text.returncode == 0
    for section in ("examples:", "configuration:", "exit status:", "  3  --check", "[tool.vorn]", "--dry-run", "--report-html"):
        assert section in help_text.stdout


def run_on_a_terminal(arguments, environment):
    """Run vorn with standard output and error on a pseudo-terminal; returns what it printed."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen([*VORN, *map(str, arguments)], stdout=terminal, stderr=terminal, env=environment)
    os.close(terminal)
    chunks = []
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:
            break
        if not chunk:
            break
        chunks.append(chunk)
    process.wait()
    os.close(controller)
    return b"".join(chunks).decode()


@pytest.mark.parametrize(
    "terminal, no_color, coloured",
    [(True, None, True), (True, "1", False), (True, "", True), (False, None, False)],
    ids=["terminal", "NO_COLOR", "empty NO_COLOR", "pipe"],
)
def test_colour_and_progress_only_on_a_terminal_and_colour_never_with_no_color(app, tmp_path, terminal, no_color, coloured):
    environment = {key: value for key, value in os.environ.items() if key not in ("NO_COLOR", "TERM")}
    if no_color is not None:
        environment["NO_COLOR"] = no_color
    arguments = ["shake", app, "app.main", "--dry-run"]
    if terminal:
        printed = run_on_a_terminal(arguments, environment)
    else:
        result = subprocess.run([*VORN, *map(str, arguments)], capture_output=True, text=True, env=environment)
        printed = result.stdout + result.stderr
    assert "shook package 'app'" in printed
    assert bool(re.search(r"\x1b\[[0-9;]+m", printed)) == coloured
    # Progress shows on a terminal only, and is cleared before the report.
    assert ("vorn: collecting the modules reached ..." in printed) == terminal


def test_core_diagnostics_are_held_back_and_other_output_passed_on():
    # Run in a process of its own: the test redirects file descriptor 2.
    code = (
        "import os, sys\n"
        "from vorn.core_output import hold_standard_error\n"
        "try:\n"
        "    with hold_standard_error() as held:\n"
        "        os.write(2, b'vorn: fatal error at core.cpp:1:2 in f(): stop\\n')\n"
        "        print('a warning', file=sys.stderr)\n"
        "        held.terminal.write('progress\\n')\n"
        "        raise RuntimeError\n"
        "except RuntimeError:\n"
        "    print(repr(held.core_lines), repr(held.other_text))\n"
    )
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert result.stdout == "['vorn: fatal error at core.cpp:1:2 in f(): stop\\n'] 'a warning\\n'\n"
    assert result.stderr == "progress\n"


@pytest.mark.parametrize(
    "text, found",
    [
        ('[tool.vorn]\nentries = ["app.main"]\n', True),
        ('[tool]\nvorn = { entries = ["app.main"] }\n', True),
        ('[tool."\\u0076orn"]\nentries = ["app.main"]\n', True),
        ('[project]\nname = "x"\n', False),
        # Broken, but it cannot hold the table: passed over rather than reported.
        ("[project\nname = \n", False),
    ],
    ids=["table", "inline table", "escaped key", "no table", "broken without the name"],
)
def test_a_parent_configuration_is_parsed_only_when_it_may_hold_the_table(tmp_path, text, found):
    from vorn import config

    (tmp_path / "pyproject.toml").write_text(text)
    (tmp_path / "src").mkdir()
    assert config.find_config_file(tmp_path / "src") == (tmp_path / "pyproject.toml" if found else None)
