"""The parts of vorn.distributions and the alias expansion, on small inputs: names as the
packaging rules compare them, RECORD rows as the wheel format writes them, import names
read off a RECORD, and the names below a vendored copy."""

import hashlib
import base64

import pytest

from vorn.common import module_spec
from vorn.distributions.environment import import_names_of, script_in_root
from vorn.distributions.names import metadata_fields, name_and_version_of_folder, normalized_name
from vorn.distributions.record import RecordEntry, RecordText, format_record, hash_and_size, parse_record
from vorn.vendored_aliases import expand_aliases


@pytest.mark.parametrize(
    ("name", "normalized"),
    [("markdown-it-py", "markdown-it-py"), ("Markdown_It.Py", "markdown-it-py"), ("zope.interface", "zope-interface"),
     ("A__b--c..d", "a-b-c-d"), ("Pygments", "pygments")],
)
def test_names_compare_as_the_packaging_rules_say(name, normalized):
    assert normalized_name(name) == normalized


def test_dist_info_folders_and_metadata_give_name_and_version():
    assert name_and_version_of_folder("markdown_it_py-4.4.0.dist-info") == ("markdown_it_py", "4.4.0")
    assert name_and_version_of_folder("odd.dist-info") == ("odd", "")
    text = "Metadata-Version: 2.1\nName: markdown-it-py\nVersion: 4.4.0\nSummary: x\n\nName: not a header\n"
    assert metadata_fields(text) == ("markdown-it-py", "4.4.0")
    assert metadata_fields("Summary: only\n") == (None, None)


def test_hashes_are_urlsafe_base64_sha256_without_padding(tmp_path):
    data = b"\xfb\xff" * 1000  # digests with "-" and "_" in their base64
    path = tmp_path / "f"
    path.write_bytes(data)
    expected = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).decode().rstrip("=")
    assert hash_and_size(path) == (f"sha256={expected}", "2000")
    (tmp_path / "empty").write_bytes(b"")
    assert hash_and_size(tmp_path / "empty") == ("sha256=47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU", "0")


def test_records_round_trip_with_quoted_paths_and_their_line_endings():
    text = '"pkg/a,b.py",sha256=x,3\r\n"pkg/q""uote.py",sha256=y,4\r\n\r\npkg-1.0.dist-info/RECORD,,\r\n'
    record = parse_record(text)
    assert record.line_ending == "\r\n"
    assert record.entries == [
        RecordEntry("pkg/a,b.py", "sha256=x", "3"), RecordEntry('pkg/q"uote.py', "sha256=y", "4"), RecordEntry("pkg-1.0.dist-info/RECORD")
    ]
    assert format_record(record) == text.replace("\r\n\r\n", "\r\n")
    rows = RecordText([RecordEntry("pkg/a,b.py", "sha256=x", "3"), RecordEntry("pkg-1.0.dist-info/RECORD")])
    assert format_record(rows) == '"pkg/a,b.py",sha256=x,3\npkg-1.0.dist-info/RECORD,,\n'
    assert [entry.path for entry in parse_record(format_record(rows)).entries] == ["pkg/a,b.py", "pkg-1.0.dist-info/RECORD"]


@pytest.mark.parametrize(
    ("paths", "names"),
    [
        (["pkg/__init__.py", "pkg/sub/mod.py", "pkg/__pycache__/__init__.cpython-313.pyc"], ["pkg"]),
        (["six.py", "__pycache__/six.cpython-313.pyc"], ["six"]),
        (["google/protobuf/__init__.py", "google/protobuf/x.py", "google/api/y.py"], ["google.api.y", "google.protobuf"]),
        (["_speedups.cpython-312-x86_64-linux-gnu.so", "fast/__init__.abi3.so"], ["_speedups", "fast"]),
        (["pkg-1.0.dist-info/METADATA", "pkg-1.0.data/scripts/x.py", "bin/tool", "README.txt", "not-a-name/m.py"], []),
    ],
)
def test_import_names_are_read_off_the_record(paths, names):
    assert import_names_of(paths) == names


def test_scripts_that_pip_target_put_in_bin_belong_to_their_distribution(tmp_path):
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin/tool").write_text("")
    assert script_in_root(str(tmp_path), "../../bin/tool") == str(tmp_path / "bin/tool")
    assert script_in_root(str(tmp_path), "../../../bin/missing") is None
    assert script_in_root(str(tmp_path), "../../bin/../etc/passwd") is None


def test_an_alias_stands_for_every_module_and_name_below_the_vendored_copy(tmp_path):
    vendored = tmp_path / "pkg/_vendor/tiny"
    vendored.mkdir(parents=True)
    for folder in (tmp_path / "pkg", tmp_path / "pkg/_vendor"):
        (folder / "__init__.py").write_text("")
    (vendored / "__init__.py").write_text("from .core import helper as helper\nVERSION = 1\n")
    (vendored / "core.py").write_text("import os\n\n\ndef helper():\n    pass\n\n\nclass Box:\n    size: int = 0\n\n    def open(self):\n        pass\n")
    (vendored / "broken.py").write_text("def (:\n")
    module_spec.configure_roots([tmp_path])
    try:
        expanded = expand_aliases({"tiny": "pkg._vendor.tiny", "gone": "not.there"})
    finally:
        module_spec.configure_roots(None)
    assert expanded == {
        "tiny": "pkg._vendor.tiny",
        "gone": "not.there",
        "tiny.helper": "pkg._vendor.tiny.helper",
        "tiny.VERSION": "pkg._vendor.tiny.VERSION",
        "tiny.core": "pkg._vendor.tiny.core",
        "tiny.core.os": "pkg._vendor.tiny.core.os",
        "tiny.core.helper": "pkg._vendor.tiny.core.helper",
        "tiny.core.Box": "pkg._vendor.tiny.core.Box",
        "tiny.core.Box.size": "pkg._vendor.tiny.core.Box.size",
        "tiny.core.Box.open": "pkg._vendor.tiny.core.Box.open",
        "tiny.broken": "pkg._vendor.tiny.broken",
    }
