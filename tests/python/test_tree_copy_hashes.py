"""Files hashed as the work tree is copied: the digest and size of the bytes the copy
holds, for exactly the files asked for."""

import hashlib
import os

from vorn import tree_copy


def test_the_files_asked_for_are_hashed_as_copied(tmp_path):
    source = tmp_path / "source"
    (source / "pkg").mkdir(parents=True)
    texts = {
        "pkg/__init__.py": b"",
        "pkg/mod.py": b"x = 1\n",
        "pkg/large.bin": os.urandom(tree_copy.COPY_BUFFER_SIZE * 2 + 17),  # copied in several reads
        "not_asked.py": b"y = 2\n",
    }
    for name, data in texts.items():
        (source / name).write_bytes(data)
    os.symlink("mod.py", source / "pkg/alias.py")  # resolved: copied as a file under its own name
    target = tmp_path / "copy"
    target.mkdir()
    asked = ["pkg/__init__.py", "pkg/mod.py", "pkg/large.bin", "pkg/alias.py", "pkg/missing.py"]
    hashes = dict.fromkeys(os.path.join(*name.split("/")) for name in asked)
    copied = tree_copy.copy_tree(source, target, hashes=hashes)
    assert sorted(hashes) == sorted(os.path.join(*name.split("/")) for name in asked)
    for name in asked[:-1]:
        data = (target / name).read_bytes()
        assert hashes[os.path.join(*name.split("/"))] == (hashlib.sha256(data).digest(), len(data))
    assert hashes[os.path.join("pkg", "missing.py")] is None
    assert (target / "pkg/large.bin").read_bytes() == texts["pkg/large.bin"]
    # Hashing changes nothing of what is copied.
    again = tmp_path / "again"
    again.mkdir()
    assert copied.keys() == tree_copy.copy_tree(source, again).keys()
    assert all((again / name).read_bytes() == (target / name).read_bytes() for name in copied)
