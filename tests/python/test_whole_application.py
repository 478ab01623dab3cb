"""A whole application shaken in one run: every package it reaches, across the
distributions installed in INPUT (a `pip install --target` folder), with their metadata
kept true. Run end to end through `python -m vorn shake` with the real core; the program
runs before and after with `python -S` and only the input or output on its path."""

import csv
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from vorn.reports.document import SCHEMA_PATH
from installed_environment import loaded_entry_points, make_environment, metadata_versions, record_hash, record_problems

# Three distributions that import each other: alpha and nsp.beta in a cycle, alpha with a
# vendored copy of a small library, beta.lib a namespace package (nsp, no __init__.py) and
# a top-level module; delta_unused is reached by nothing and has a script in bin/.
DISTRIBUTIONS = {
    ("Alpha-Tools", "1.0"): {
        "alpha/__init__.py": "from alpha._vendor import tinylib\nfrom alpha.text import greet\n\n\ndef unused_alpha():\n    return 1\n",
        "alpha/text.py": (
            "from alpha._vendor import tinylib\nfrom nsp.beta.core import twice\n\n\n"
            "def greet(name):\n    return tinylib.bracket('hello ' + name) + str(twice(1))\n\n\n"
            "def unused_text():\n    return tinylib.unused_tiny()\n"
        ),
        "alpha/_vendor/__init__.py": "",
        "alpha/_vendor/tinylib.py": "def bracket(text):\n    return '[' + text + ']'\n\n\ndef unused_tiny():\n    return 0\n",
        "alpha/data.txt": "some data\n",
        "alpha/cli.py": "from alpha.text import greet\n\n\ndef main():\n    print(greet('cli'))\n",
        "bin/alpha-greet": "import sys\nfrom alpha.cli import main\nsys.exit(main())\n",
        "bin/alpha-gone": "import sys\nfrom alpha.text import unused_text\nsys.exit(unused_text())\n",
        # A script whose module nothing reaches, one whose attribute goes, plugins read by group.
        "entry_points.txt": (
            "[console_scripts]\nalpha-greet = alpha.cli:main\nalpha-gone = alpha.text:unused_text\n\n"
            "[alpha.plugins]\nshout = betasingle:shout\nwhisper = betasingle:whisper [extra]\n"
        ),
    },
    ("beta.lib", "2.0"): {
        "nsp/beta/__init__.py": "",
        "nsp/beta/core.py": "import alpha\n\n\ndef twice(x):\n    return 2 * x\n\n\ndef uses_alpha():\n    return alpha.greet('cycle')\n",
        "betasingle.py": "def shout(text):\n    return text.upper()\n\n\ndef whisper(text):\n    return text.lower()\n",
    },
    ("delta_unused", "0.3"): {
        "delta/__init__.py": "def never():\n    return 'never'\n",
        "bin/delta-run": "#!python\nimport delta\n",
        "entry_points.txt": "[console_scripts]\ndelta-run = delta:never\n",
    },
}
APP = """\
import alpha
import betasingle
from nsp.beta import core
from importlib.metadata import version

print(alpha.greet("x"), core.twice(3), betasingle.shout("hi"))
print(version("alpha-tools"), version("beta.lib"))
"""
DELTA_FILES = ["bin/delta-run", "delta/__init__.py", "delta_unused-0.3.dist-info"]
ALPHA_ENTRY_POINTS_DROPPED = ["console_scripts:alpha-greet", "console_scripts:alpha-gone"]


@pytest.fixture
def site(tmp_path):
    root = tmp_path / "site"
    make_environment(root, DISTRIBUTIONS)
    (root / "app.py").write_text(APP)
    return root


def run_program(root):
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONHOME", None)
    result = subprocess.run([sys.executable, "-S", "-c", "import app"], capture_output=True, text=True, env=environment, cwd=root.parent)
    return result.returncode, result.stdout, result.stderr


def vorn(*arguments, cwd):
    environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-m", "vorn", *map(str, arguments)], capture_output=True, text=True, env=environment, cwd=cwd)


@pytest.mark.parametrize(
    ("options", "selection", "delta_state"),
    [
        ([], "all_by_default", "dropped"),
        (["--all-packages"], "all", "dropped"),
        # By distribution names, spelt as the packaging rules allow; delta is not named, so it stays.
        (["--package", "ALPHA_tools", "--package", "beta-lib"], "given", "not_reached"),
        (["--in-place"], "all_by_default", "dropped"),
    ],
)
def test_an_environment_is_shaken_in_one_run_with_its_metadata_kept_true(site, tmp_path, options, selection, delta_state):
    before = run_program(site)
    assert before == (0, "[hello x]2 6 HI\n1.0 2.0\n", "")
    in_place = "--in-place" in options
    out = site if in_place else tmp_path / "out"
    where = [] if in_place else ["-o", out]
    reports = ["--report", tmp_path / "r.json", "--report-html", tmp_path / "r.html"]
    result = vorn("shake", site, "app", *where, "--drop-unreached", *reports, *options, cwd=tmp_path)
    assert result.returncode == 0, result.stderr

    assert run_program(out) == before
    assert record_problems(out) == []
    assert metadata_versions(out, ["Alpha-Tools", "beta.lib", "delta_unused"]) == {
        "Alpha-Tools": "1.0",
        "beta.lib": "2.0",
        "delta_unused": "0.3" if delta_state == "not_reached" else None,
    }
    # One counting served every package: what the program and the other packages use
    # stays (twice, used from alpha; bracket, from the vendored copy), the rest goes.
    assert "def unused_text" not in (out / "alpha/text.py").read_text()
    assert "def bracket" in (out / "alpha/_vendor/tinylib.py").read_text()
    assert "def unused_tiny" not in (out / "alpha/_vendor/tinylib.py").read_text()
    assert "def twice" in (out / "nsp/beta/core.py").read_text()
    # A plugin a program may find by its group stays, with what it names.
    assert "def whisper" in (out / "betasingle.py").read_text()
    assert (out / "alpha/data.txt").read_text() == "some data\n"
    # A distribution not reached stays (without entry points: what its modules import
    # from the packages shaken may be gone).
    assert all((out / name).exists() == (delta_state == "not_reached") for name in DELTA_FILES[1:])
    assert not (out / "bin/delta-run").exists()
    # Every entry point left loads; scripts not asked for, or whose target is gone, are dropped.
    loaded, failed = loaded_entry_points(out)
    assert (loaded, failed) == (["alpha.plugins:shout", "alpha.plugins:whisper"], [])
    assert not (out / "bin/alpha-gone").exists() and not (out / "bin/alpha-greet").exists()

    document = json.loads((tmp_path / "r.json").read_text())
    jsonschema = pytest.importorskip("jsonschema")
    jsonschema.Draft202012Validator(json.loads(SCHEMA_PATH.read_text())).validate(document)
    assert document["package_selection"] == selection
    # Per distribution, and in all: files and bytes before and after, in every report.
    sizes = {item["name"]: (item["bytes_before"], item["bytes_after"]) for item in document["distributions"]}
    assert sizes["Alpha-Tools"][1] < sizes["Alpha-Tools"][0]
    # Without its script and entry point, when it stays.
    assert 0 < sizes["delta_unused"][1] < sizes["delta_unused"][0] if delta_state == "not_reached" else sizes["delta_unused"][1] == 0
    total = document["distributions_total"]
    assert (total["bytes_before"], total["bytes_after"]) == tuple(map(sum, zip(*sizes.values())))
    assert f"  3 distributions installed: {total['bytes_before']:,} -> {total['bytes_after']:,} bytes" in result.stdout
    assert f"    beta.lib 2.0 (kept): " in result.stdout
    page = (tmp_path / "r.html").read_text()
    assert "<h2>By distribution (3)</h2>" in page and "delta_unused 0.3" in page
    assert [item["entry_points_dropped"] for item in document["distributions"]] == [
        ALPHA_ENTRY_POINTS_DROPPED, [], ["console_scripts:delta-run"] if delta_state == "not_reached" else []
    ]
    states = {item["name"]: (item["state"], item["record"]) for item in document["distributions"]}
    assert states == {"Alpha-Tools": ("kept", "rewritten"), "beta.lib": ("kept", "rewritten"), "delta_unused": (delta_state, "unchanged" if delta_state == "dropped" else "rewritten")}
    # The copy leaves the bytecode caches out; in place they stay, and stay listed.
    assert any("/__pycache__/" in line for line in (out / "Alpha_Tools-1.0.dist-info/RECORD").read_text().splitlines()) == in_place
    if selection == "all_by_default":
        assert "every package reached is shaken, as no entry module lies in a package" in result.stdout
    if delta_state == "dropped":
        assert "1 distribution not reached, dropped whole: delta_unused" in result.stdout


def test_a_package_that_names_nothing_is_an_error_even_when_another_is_found(site, tmp_path):
    result = vorn("shake", site, "app", "-o", tmp_path / "out", "--package", "alpha", "--package", "no-such-dist", cwd=tmp_path)
    assert result.returncode == 2
    assert "package 'no-such-dist' not found" in result.stderr
    assert not (tmp_path / "out").exists()
    result = vorn("shake", site, "app", "-o", tmp_path / "out", "--package", "alpha", "--all-packages", cwd=tmp_path)
    assert result.returncode == 2 and "not allowed with argument" in result.stderr


def test_keep_by_distribution_name_keeps_an_unreached_distribution(site, tmp_path):
    result = vorn("shake", site, "app", "-o", tmp_path / "out", "--drop-unreached", "--keep", "Delta-Unused", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    out = tmp_path / "out"
    assert all((out / name).exists() for name in DELTA_FILES)
    assert "def never" in (out / "delta/__init__.py").read_text()
    assert record_problems(out) == []


def test_a_record_that_does_not_match_before_the_run_is_reported_and_rewritten(site, tmp_path):
    (site / "alpha/data.txt").write_text("edited by hand\n")  # another hash and size
    (site / "betasingle.py").write_text((site / "betasingle.py").read_text())  # the same
    os.remove(site / "alpha/_vendor/__init__.py")  # listed, missing: alpha._vendor becomes a namespace package
    (site / "alpha/extra.txt").write_text("not listed\n")
    # A distribution whose dist-info has no RECORD is kept as it is.
    (site / "delta_unused-0.3.dist-info/RECORD").unlink()
    before = run_program(site)
    result = vorn("shake", site, "app", "-o", tmp_path / "out", "--drop-unreached", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    out = tmp_path / "out"
    assert run_program(out) == before
    assert "warning: Alpha-Tools: the RECORD of Alpha_Tools-1.0.dist-info did not match its files before the run " in result.stdout
    assert "(1 file with another hash or size, 1 file listed but missing, 1 file not listed)" in result.stdout
    assert "warning: delta_unused: delta_unused-0.3.dist-info has no RECORD: its metadata is kept as it is" in result.stdout
    assert [line for line in result.stdout.splitlines() if "warning:" in line and "beta.lib" in line] == []
    assert record_problems(out) == []
    with open(out / "Alpha_Tools-1.0.dist-info/RECORD", newline="") as file:
        rows = {row[0]: row for row in csv.reader(file)}
    assert rows["alpha/extra.txt"][1:] == [record_hash(b"not listed\n"), "11"]
    assert "alpha/_vendor/__init__.py" not in rows
    assert sorted(path.name for path in (out / "delta_unused-0.3.dist-info").iterdir()) == ["INSTALLER", "METADATA", "entry_points.txt"]
    assert (out / "delta_unused-0.3.dist-info/entry_points.txt").read_text() == "[console_scripts]\ndelta-run = delta:never\n"
    assert (out / "delta/__init__.py").exists()


def test_a_table_may_name_one_package_as_a_string_or_several_as_a_list():
    from vorn import cli, config

    shake_parser = cli.build_parser().shake_parser
    for value, expected in (("app", ["app"]), (["app", "markdown-it-py"], ["app", "markdown-it-py"])):
        assert config.values_from_table({"package": value}, Path("pyproject.toml"), shake_parser) == {"package": expected}


def test_a_vendored_copy_imported_by_its_own_name_works_through_an_alias(tmp_path):
    # alpha puts its copy of tinylib in sys.modules; its code imports it as tinylib.
    alpha = dict(DISTRIBUTIONS[("Alpha-Tools", "1.0")])
    alpha["alpha/_vendor/__init__.py"] = "import sys\n\nfrom alpha._vendor import tinylib\n\nsys.modules['tinylib'] = tinylib\n"
    alpha["alpha/text.py"] = (
        "import alpha._vendor\nimport tinylib\nfrom nsp.beta.core import twice\n\n\n"
        "def greet(name):\n    return tinylib.bracket('hello ' + name) + str(twice(1))\n"
    )
    site = tmp_path / "site"
    make_environment(site, {**DISTRIBUTIONS, ("Alpha-Tools", "1.0"): alpha})
    (site / "app.py").write_text(APP)
    before = run_program(site)
    assert before[0] == 0, before
    out = tmp_path / "out"
    result = vorn("shake", site, "app", "-o", out, "--drop-unreached", "--alias", "tinylib=alpha._vendor.tinylib", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert run_program(out) == before
    # Stored in sys.modules, the copy is a module used as a value: read whole, it keeps
    # every name, which code may look up in it by any name.
    assert "def unused_tiny" in (out / "alpha/_vendor/tinylib.py").read_text()
    assert record_problems(out) == []


def test_an_entry_point_given_is_an_entry_of_the_program(site, tmp_path):
    out = tmp_path / "out"
    result = vorn("shake", site, "app", "-o", out, "--drop-unreached", "--entry-point", "alpha-greet", "--entry-point", "alpha.plugins:whisper", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert loaded_entry_points(out) == [["alpha.plugins:shout", "alpha.plugins:whisper", "console_scripts:alpha-greet"], []]
    environment = dict(os.environ, PYTHONPATH=str(out), PYTHONDONTWRITEBYTECODE="1")
    script = subprocess.run([sys.executable, "-S", out / "bin/alpha-greet"], capture_output=True, text=True, env=environment)
    assert (script.returncode, script.stdout) == (0, "[hello cli]2\n")
    assert not (out / "bin/alpha-gone").exists()
    assert "console_scripts:alpha-gone" in result.stdout
    assert record_problems(out) == []
    # Only the program itself is left as it is: the entry point's module is shaken.
    assert "1 entry module left as it is" in result.stdout


@pytest.mark.parametrize(
    ("entry_point", "message"),
    [
        ("no-such-script", "entry point 'no-such-script' is not in console_scripts or gui_scripts of any distribution in INPUT"),
        ("no.such.group:x", "entry point group 'no.such.group' is declared by no distribution in INPUT"),
        ("alpha.plugins:nothing", "entry point 'nothing' is not in group 'alpha.plugins' of any distribution in INPUT"),
    ],
)
def test_an_entry_point_that_is_not_declared_is_an_error(site, tmp_path, entry_point, message):
    result = vorn("shake", site, "-o", tmp_path / "out", "--entry-point", entry_point, cwd=tmp_path)
    assert result.returncode == 2 and message in result.stderr
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("entry", ["app.py", "site/app.py", "prog/tool.py"])
def test_an_entry_may_be_a_scripts_path(site, tmp_path, entry):
    # app.py lies in INPUT (found from INPUT, or from the current folder); tool.py outside
    # it, beside a helper module it imports, which is counted but never written.
    (tmp_path / "prog").mkdir()
    (tmp_path / "prog/tool.py").write_text("import helper\nhelper.run()\n")
    program = "".join(f"    {line}\n" if line else "\n" for line in APP.splitlines())
    (tmp_path / "prog/helper.py").write_text(f"def run():\n{program}\n\ndef unused():\n    pass\n")
    script = site / "app.py" if entry != "prog/tool.py" else tmp_path / "prog/tool.py"

    def run_script(root):
        environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
        return subprocess.run([sys.executable, "-S", script], capture_output=True, text=True, env=environment).stdout

    out = tmp_path / "out"
    before = run_script(site)
    assert before == "[hello x]2 6 HI\n1.0 2.0\n"
    prog_before = {path.name: path.read_text() for path in (tmp_path / "prog").iterdir()}
    result = vorn("shake", site, entry, "-o", out, "--drop-unreached", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "every package reached is shaken" in result.stdout
    if entry != "prog/tool.py":
        script = out / "app.py"
        assert "1 entry module left as it is" in result.stdout
    assert run_script(out) == before
    assert {path.name: path.read_text() for path in (tmp_path / "prog").iterdir()} == prog_before
    assert record_problems(out) == []


def test_an_entry_script_that_is_not_there_is_an_error(site, tmp_path):
    result = vorn("shake", site, "scripts/missing.py", "-o", tmp_path / "out", cwd=tmp_path)
    assert result.returncode == 2 and "entry script 'scripts/missing.py' not found" in result.stderr


def test_a_trace_records_the_imports_of_every_package_shaken(site, tmp_path):
    command = f"{sys.executable} -c 'import app'"
    result = vorn("shake", site, "app", "-o", tmp_path / "out", "--trace", command, "--report", tmp_path / "r.json", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    traced = json.loads((tmp_path / "r.json").read_text())["traced_modules"]
    assert {"alpha", "alpha.text", "alpha._vendor.tinylib", "nsp.beta.core", "betasingle"} <= set(traced)
    assert not any(name.startswith(("importlib", "json")) for name in traced)


@pytest.mark.parametrize(("step", "output"), [("shaken", "out"), ("output-swap", "out"), ("shaken", "app.zip")])
def test_a_run_that_fails_after_the_metadata_is_rewritten_leaves_nothing(site, tmp_path, step, output):
    before = {path: path.read_bytes() for path in site.rglob("*") if path.is_file()}
    environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", VORN_TEST_FAIL_AT=step)
    result = subprocess.run(
        [sys.executable, "-m", "vorn", "shake", str(site), "app", "-o", str(tmp_path / output), "--drop-unreached"],
        capture_output=True, text=True, env=environment, cwd=tmp_path,
    )
    assert result.returncode != 0
    assert sorted(path.name for path in tmp_path.iterdir()) == ["site"]
    assert {path: path.read_bytes() for path in site.rglob("*") if path.is_file()} == before
