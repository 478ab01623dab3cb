"""The version a report names: read from the installed metadata without the email
parser when the file is plainly written, with the same answer as the parser."""

import email
from importlib import metadata

import pytest

from vorn.reports.document import installed_metadata_in, plain_metadata_version, vorn_version

PLAIN = "Metadata-Version: 2.1\nName: vorn\nVersion: 0.1.0\nSummary: a tree shaker\n\nBody text.\n"

CASES = {
    "plain": PLAIN,
    "windows line ends": PLAIN.replace("\n", "\r\n"),
    "spaces kept at the end": "Name: vorn\nVersion: 1.2  \n",
    "tab after the colon": "Name: vorn\nVersion:\t1.2\n",
    "lower-case field name": "Name: vorn\nversion: 3.0\n",
    "continued field before it": "Name: vorn\nSummary: one\n  two\nVersion: 4.0\n",
    "continued version": "Name: vorn\nVersion: 5.0\n  .1\n",
    "two versions": "Name: vorn\nVersion: 1.0\nVersion: 2.0\n",
    "version only in the body": "Name: vorn\n\nVersion: 9.9\n",
    "no version": "Name: vorn\nSummary: x\n",
    "empty version": "Name: vorn\nVersion:\n",
    "a line that is no field": "Name: vorn\nnot a field\nVersion: 6.0\n",
    "field name with a space": "Name: vorn\nVersion : 7.0\nVersion: 7.1\n",
    "nothing": "",
}


@pytest.mark.parametrize("text", CASES.values(), ids=CASES.keys())
def test_a_version_read_plainly_is_the_email_parsers(text):
    plain = plain_metadata_version(text)
    if plain is not None:
        assert plain == email.message_from_string(text)["Version"]


@pytest.mark.parametrize("name", ["plain", "windows line ends", "spaces kept at the end", "continued field before it"])
def test_plain_files_are_read_without_the_parser(name):
    assert plain_metadata_version(CASES[name]) is not None


def test_the_report_names_the_installed_version():
    try:
        expected = metadata.version("vorn")
    except metadata.PackageNotFoundError:
        expected = "unknown"
    assert vorn_version() == expected


def test_the_metadata_beside_an_installed_package_is_read_when_it_is_the_only_one(tmp_path):
    assert installed_metadata_in(tmp_path) is None
    (tmp_path / "vorn").mkdir()
    (tmp_path / "vorn_extra-2.0.dist-info").mkdir()
    (tmp_path / "vorn_extra-2.0.dist-info" / "METADATA").write_text("Name: vorn_extra\nVersion: 2.0\n")
    assert installed_metadata_in(tmp_path) is None
    (tmp_path / "vorn-1.5.dist-info").mkdir()
    assert installed_metadata_in(tmp_path) is None  # no METADATA in it
    (tmp_path / "vorn-1.5.dist-info" / "METADATA").write_text(PLAIN.replace("0.1.0", "1.5"))
    assert plain_metadata_version(installed_metadata_in(tmp_path)) == "1.5"
    (tmp_path / "vorn-1.6.dist-info").mkdir()
    assert installed_metadata_in(tmp_path) is None  # which one runs is not plain
