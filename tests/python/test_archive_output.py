"""-o OUT.zip and -o OUT.pyz: the shaken tree as a zip archive or a zipapp, the same
bytes on every run, put into place only when the whole run has succeeded. Run through
`python -m vorn shake` with the real core on the environment of test_whole_application."""

import os
import subprocess
import sys
import zipfile

import pytest

from installed_environment import metadata_versions, record_problems
from test_whole_application import APP, run_program, site, vorn  # noqa: F401 (site is a fixture)

OUTPUT = "[hello x]2 6 HI\n1.0 2.0\n"


def run_with(path_entry, *command):
    environment = dict(os.environ, PYTHONPATH=str(path_entry), PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONHOME", None)
    result = subprocess.run([sys.executable, "-S", *map(str, command)], capture_output=True, text=True, env=environment)
    return result.returncode, result.stdout, result.stderr


def test_a_zip_is_the_shaken_tree_and_the_same_bytes_on_every_run(site, tmp_path):
    first, second = tmp_path / "one.zip", tmp_path / "two.zip"
    for archive in (first, second):
        result = vorn("shake", site, "app", "-o", archive, "--drop-unreached", "-q", cwd=tmp_path)
        assert result.returncode == 0, result.stderr
    assert first.read_bytes() == second.read_bytes()
    assert run_with(first, "-c", "import app") == (0, OUTPUT, "")
    assert metadata_versions(first, ["Alpha-Tools", "delta_unused"]) == {"Alpha-Tools": "1.0", "delta_unused": None}
    names = zipfile.ZipFile(first).namelist()
    assert names == sorted(names) and "nsp/" in names and not any(name.startswith("delta") for name in names)
    assert {info.date_time for info in zipfile.ZipFile(first).infolist()} == {(1980, 1, 1, 0, 0, 0)}
    zipfile.ZipFile(first).extractall(tmp_path / "unpacked")
    assert record_problems(tmp_path / "unpacked") == []
    assert sorted(path.name for path in tmp_path.iterdir()) == ["one.zip", "site", "two.zip", "unpacked"]


def test_an_existing_archive_is_replaced_only_with_force_and_a_failed_run_writes_none(site, tmp_path):
    archive = tmp_path / "app.zip"
    archive.write_bytes(b"old")
    result = vorn("shake", site, "app", "-o", archive, cwd=tmp_path)
    assert result.returncode == 2 and "exists (--force replaces it)" in result.stderr
    assert archive.read_bytes() == b"old"
    (site / "betasingle.py").write_text("def (:\n")
    result = vorn("shake", site, "app", "-o", archive, "--force", cwd=tmp_path)
    assert result.returncode != 0 and archive.read_bytes() == b"old"
    assert sorted(path.name for path in tmp_path.iterdir()) == ["app.zip", "site"]
    (site / "betasingle.py").write_text("def shout(text):\n    return text.upper()\n")
    assert vorn("shake", site, "app", "-o", archive, "--force", cwd=tmp_path).returncode == 0
    assert run_with(archive, "-c", "import app") == (0, OUTPUT, "")


@pytest.mark.parametrize(
    ("options", "output"),
    [([], OUTPUT), (["--main", "alpha.cli:main"], "[hello cli]2\n")],
)
def test_a_zipapp_runs_the_entry_or_its_main(site, tmp_path, options, output):
    archive = tmp_path / "app.pyz"
    result = vorn("shake", site, "app", "-o", archive, "--drop-unreached", *options, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert archive.read_bytes().startswith(b"#!/usr/bin/env python3\n")
    assert run_with("", archive) == (0, output, "")


def test_main_needs_a_zipapp(site, tmp_path):
    result = vorn("shake", site, "app", "-o", tmp_path / "out", "--main", "alpha.cli:main", cwd=tmp_path)
    assert result.returncode == 2 and "--main needs an output ending in .pyz" in result.stderr
    assert not (tmp_path / "out").exists()
