"""The version a report names: read from the installed metadata without the email
parser when the file is plainly written, with the same answer as the parser."""

import email
from importlib import metadata

import pytest

from vorn.reports.document import plain_metadata_version, vorn_version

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
