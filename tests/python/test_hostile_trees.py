"""Input trees built to trip a run up: each either works or stops with a clear message,
and nothing outside the output folder is written.

Each case runs ``python -m vorn shake`` with the real core on a small program, with an
output stream that refuses what is not UTF-8 (as a terminal may). A run that works must
leave a program that prints what the original prints. The two largest trees of the
kind (100,000 modules, a 50 MB module) run only with VORN_SLOW_TESTS=1; the suite
runs the same cases at a size that keeps it quick.
"""

import errno
import os
import subprocess
import sys
from pathlib import Path

import pytest

from test_driver import make_tree, needs_core
from vorn import tree_copy
from vorn.driver import ShakeError, ShakeOptions, shake

REPOSITORY = Path(__file__).resolve().parents[2]
SLOW = os.environ.get("VORN_SLOW_TESTS") == "1"

PROGRAM = {
    "pkg/__init__.py": "",
    "pkg/main.py": (
        "from pkg.core import used\n"
        "try:\n"
        "    import pkg.x\n"
        "except ImportError:\n"
        "    print('no pkg.x')\n"
        "print(used())\n"
    ),
    "pkg/core.py": "def used():\n    return 'used'\n\n\ndef unused():\n    return 'unused'\n",
}


# What the program prints, in every case; checked on the input trees below (except the
# largest, which CPython takes minutes and gigabytes to compile).
EXPECTED_RUN = (0, "no pkg.x\nused\n", "")


def link(path, target):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.symlink_to(target)


def links_in_a_loop(tree, outside):
    link(tree / "pkg/a.py", "b.py")
    link(tree / "pkg/b.py", "a.py")


def dangling_link(tree, outside):
    link(tree / "pkg/gone.py", "nowhere.py")


def folder_link_to_its_parent(tree, outside):
    link(tree / "pkg/loop", "..")


def folder_links_in_a_cycle(tree, outside):
    make_tree(tree, {"pkg/one/m.py": "", "pkg/two/m.py": ""})
    link(tree / "pkg/one/to_two", "../two")
    link(tree / "pkg/two/to_one", "../one")


def file_link_inside(tree, outside):
    link(tree / "pkg/alias.py", tree / "pkg/core.py")


def file_link_out(tree, outside):
    make_tree(outside, {"ext.py": "X = 1\n"})
    link(tree / "pkg/ext.py", outside / "ext.py")


def folder_link_out(tree, outside):
    make_tree(outside, {"lib/m.py": "X = 1\n"})
    link(tree / "pkg/lib", outside / "lib")


def relative_link_out(tree, outside):
    make_tree(outside, {"ext.py": "X = 1\n"})
    link(tree / "pkg/ext.py", os.path.relpath(outside / "ext.py", tree / "pkg"))


def folder_named_like_a_module(tree, outside):
    make_tree(tree, {"pkg/x.py/inner.py": "Y = 1\n", "pkg/x.py/__init__.py": ""})


def non_utf8_names(tree, outside):
    folder = os.fsencode(tree / "pkg")
    with open(folder + b"/caf\xe9.py", "w") as file:
        file.write("def f():\n    return 1\n")
    os.mkdir(folder + b"/d\xe9j\xe0")
    with open(folder + b"/d\xe9j\xe0/m.py", "w") as file:
        file.write("")


def longest_names(tree, outside):
    # Eight nested names of 250 bytes: a path of over 2,000 bytes, which works.
    folder = tree / "pkg"
    for level in range(8):
        folder = folder / (str(level) * 250)
        folder.mkdir()
    (folder / "m.py").write_text("")


def path_too_long(tree, outside):
    # Deeper than the 4,096 bytes a path may have: built one folder at a time.
    descriptor = os.open(tree / "pkg", os.O_RDONLY)
    try:
        for _ in range(20):
            os.mkdir("d" * 250, dir_fd=descriptor)
            inner = os.open("d" * 250, os.O_RDONLY, dir_fd=descriptor)
            os.close(descriptor)
            descriptor = inner
        os.close(os.open("m.py", os.O_CREAT | os.O_WRONLY, dir_fd=descriptor))
    finally:
        os.close(descriptor)


def named_pipe(tree, outside):
    os.mkfifo(tree / "pkg/fifo.py")


def many_empty_modules(count):
    def build(tree, outside):
        for number in range(count):
            (tree / f"pkg/m{number:06d}.py").write_text("")
        (tree / "pkg/main.py").write_text(
            "".join(f"import pkg.m{number:06d}\n" for number in range(count)) + PROGRAM["pkg/main.py"]
        )

    return build


def large_module(megabytes):
    def build(tree, outside):
        chunk = "".join(f"def f{number}(a, b=1):\n    return a + b * {number}\n\n\n" for number in range(1000))
        parts = [chunk.replace("def f", f"def g{index}_") for index in range(megabytes * 1024 * 1024 // len(chunk) + 1)]
        (tree / "pkg/core.py").write_text("".join(parts) + PROGRAM["pkg/core.py"])

    return build


def works(*listed):
    return ("works", listed)


def stops(code, message):
    return ("stops", (code, message))


CASES = {
    "links in a loop": (links_in_a_loop, works()),
    "dangling link": (dangling_link, works()),
    "folder link to its own parent": (folder_link_to_its_parent, works()),
    "folder links in a cycle": (folder_links_in_a_cycle, works()),
    "file link inside the input": (file_link_inside, works()),
    "file link out of the input": (file_link_out, stops(2, r"pkg/ext.py is a symbolic link to .*outside/ext.py, outside the input folder")),
    "folder link out of the input": (folder_link_out, stops(2, r"pkg/lib is a symbolic link to .*outside/lib, outside the input folder")),
    "relative link out of the input": (relative_link_out, stops(2, r"pkg/ext.py is a symbolic link to .*outside/ext.py, outside the input folder")),
    "folder named like a module": (folder_named_like_a_module, works("pkg/x.py/__init__.py", "pkg/x.py/inner.py")),
    "non-UTF-8 names": (non_utf8_names, works("pkg/caf\\xe9.py", "pkg/d\\xe9j\\xe0/m.py")),
    "names of 250 bytes": (longest_names, works()),
    "path longer than the system allows": (path_too_long, stops(2, r"cannot copy .*/dddd+: File name too long \(\d+ bytes\)")),
    "named pipe": (named_pipe, works()),
    "1,000 empty modules": (many_empty_modules(1000), works()),
    "a 2 MB module": (large_module(2), works()),
}
SLOW_CASES = {
    "100,000 empty modules": (many_empty_modules(100_000), works()),
    "a 50 MB module": (large_module(50), works()),
}


def listing(root):
    """Every entry below `root`, links not followed: {relative path: what it is}."""
    entries = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if os.path.islink(path):
                entries[relative] = ("link", os.readlink(path))
            elif os.path.isfile(path):
                with open(path, "rb") as file:
                    entries[relative] = ("file", file.read())
            else:
                entries[relative] = ("other", None)
    return entries


def run_program(root):
    result = subprocess.run(
        [sys.executable, "-S", "-c", "import pkg.main"],
        capture_output=True,
        text=True,
        cwd=root,
        env=dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1"),
    )
    return result.returncode, result.stdout, result.stderr


def shake_command(tree, output):
    return subprocess.run(
        [sys.executable, "-m", "vorn", "shake", str(tree), "pkg.main", "-o", str(output), "--verbose"],
        capture_output=True,
        env=dict(os.environ, PYTHONPATH=str(REPOSITORY / "python"), PYTHONIOENCODING="utf-8:strict"),
    )


def check_case(tmp_path, build, outcome):
    tree = make_tree(tmp_path / "input", PROGRAM)
    outside = tmp_path / "outside"
    outside.mkdir()
    build(tree, outside)
    before = listing(tmp_path)

    result = shake_command(tree, tmp_path / "out")
    stdout, stderr = result.stdout.decode(), result.stderr.decode()
    kind, detail = outcome
    if kind == "stops":
        code, message = detail
        assert result.returncode == code, stderr
        assert stderr.startswith("vorn: ") and stderr.count("\n") == 1, stderr
        assert __import__("re").search(message, stderr), stderr
        assert not (tmp_path / "out").exists()
    else:
        assert result.returncode == 0, stderr
        assert stderr == ""
        for path in detail:
            assert f"\n    {path}\n" in stdout + "\n"
        assert run_program(tmp_path / "out") == EXPECTED_RUN
        assert "unused" not in (tmp_path / "out/pkg/core.py").read_text()
        for path in Path(tmp_path / "out").rglob("*"):
            assert Path(os.path.realpath(path)).is_relative_to((tmp_path / "out").resolve()), path
    after = listing(tmp_path)
    assert {path: entry for path, entry in after.items() if Path(path).parts[0] != "out"} == before
    assert sorted(os.listdir(tmp_path)) == (["input", "outside"] if kind == "stops" else ["input", "out", "outside"])
    return stdout


@needs_core
@pytest.mark.parametrize("name", CASES)
def test_hostile_tree(tmp_path, name):
    check_case(tmp_path, *CASES[name])


@needs_core
@pytest.mark.skipif(not SLOW, reason="large trees run only with VORN_SLOW_TESTS=1")
@pytest.mark.parametrize("name", SLOW_CASES)
def test_large_hostile_tree(tmp_path, name):
    check_case(tmp_path, *SLOW_CASES[name])


# The large module only adds unused functions to the program, and CPython takes seconds
# per megabyte to compile it.
@pytest.mark.parametrize("name", [name for name, (_, (kind, _)) in CASES.items() if kind == "works" and "MB" not in name])
def test_the_input_program_prints_what_the_shaken_one_must(tmp_path, name):
    build, _ = CASES[name]
    tree = make_tree(tmp_path / "input", PROGRAM)
    (tmp_path / "outside").mkdir()
    build(tree, tmp_path / "outside")
    assert run_program(tree) == EXPECTED_RUN


# The copy on its own: files that vanish or change while it runs.


@pytest.mark.parametrize("change", ["vanishes", "becomes a link out of the input", "becomes a pipe"])
def test_a_file_changed_into_something_else_while_being_copied_is_left_out(tmp_path, monkeypatch, change):
    tree = make_tree(tmp_path / "input", {"pkg/a.py": "A\n", "pkg/b.py": "B\n", "pkg/c.py": "C\n"})
    secret = make_tree(tmp_path / "outside", {"secret.py": "SECRET\n"}) / "secret.py"
    real_open = tree_copy.os.open

    def open_after_change(path, flags, *arguments, **options):
        if Path(path).name == "b.py" and Path(path).exists():
            os.unlink(path)
            if change == "becomes a link out of the input":
                os.symlink(secret, path)
            elif change == "becomes a pipe":
                os.mkfifo(path)
        return real_open(path, flags, *arguments, **options)

    monkeypatch.setattr(tree_copy.os, "open", open_after_change)
    (tmp_path / "copy").mkdir()
    copied = tree_copy.copy_tree(tree, tmp_path / "copy")
    assert sorted(os.listdir(tmp_path / "copy/pkg")) == ["a.py", "c.py"]
    assert sorted(map(str, copied)) == ["pkg/a.py", "pkg/c.py"]


def test_a_file_that_grows_while_being_copied_is_copied_as_it_was_found(tmp_path, monkeypatch):
    tree = make_tree(tmp_path / "input", {"pkg/a.py": "A = 1\n"})
    real_fstat = tree_copy.os.fstat

    def fstat_then_grow(descriptor):
        status = real_fstat(descriptor)
        with open(tree / "pkg/a.py", "a") as file:
            file.write("B = 2\n")
        return status

    monkeypatch.setattr(tree_copy.os, "fstat", fstat_then_grow)
    (tmp_path / "copy").mkdir()
    copied = tree_copy.copy_tree(tree, tmp_path / "copy")
    # The bytes and the size recorded are those of the file when it was found; its
    # time, recorded as then too, shows the growth to whoever compares later.
    assert (tmp_path / "copy/pkg/a.py").read_text() == "A = 1\n"
    assert copied["pkg/a.py"][0] == len("A = 1\n")


def test_a_folder_that_vanishes_while_being_copied_is_left_out(tmp_path, monkeypatch):
    tree = make_tree(tmp_path / "input", {"pkg/a.py": "A\n", "pkg/sub/b.py": "B\n"})
    real_scandir = tree_copy.os.scandir

    def scandir_after_vanishing(folder):
        if Path(folder).name == "sub":
            (Path(folder) / "b.py").unlink()
            Path(folder).rmdir()
        return real_scandir(folder)

    monkeypatch.setattr(tree_copy.os, "scandir", scandir_after_vanishing)
    (tmp_path / "copy").mkdir()
    tree_copy.copy_tree(tree, tmp_path / "copy")
    assert listing(tmp_path / "copy") == {"pkg": ("other", None), "pkg/a.py": ("file", b"A\n"), "pkg/sub": ("other", None)}


def test_a_file_that_cannot_be_read_stops_the_copy_naming_it(tmp_path, monkeypatch):
    tree = make_tree(tmp_path / "input", {"pkg/a.py": "A\n"})

    def refuse(path, flags, *arguments, **options):
        raise PermissionError(errno.EACCES, "Permission denied", str(path))

    monkeypatch.setattr(tree_copy.os, "open", refuse)
    (tmp_path / "copy").mkdir()
    with pytest.raises(tree_copy.CopyError, match=f"cannot copy {tree.resolve() / 'pkg/a.py'}: Permission denied"):
        tree_copy.copy_tree(tree, tmp_path / "copy")


def test_mirrored_links_keep_the_shape_of_the_input(tmp_path):
    tree = make_tree(tmp_path / "input", {"pkg/core.py": "X\n", "pkg/sub/m.py": ""})
    link(tree / "pkg/alias.py", tree / "pkg/core.py")
    link(tree / "pkg/sub/up", "..")
    (tmp_path / "copy").mkdir()
    copied = tree_copy.copy_tree(tree, tmp_path / "copy", links="mirror")
    copy = tmp_path / "copy"
    assert os.readlink(copy / "pkg/alias.py") == "core.py"
    assert os.readlink(copy / "pkg/sub/up") == ".."
    assert sorted(map(str, copied)) == ["pkg/core.py", "pkg/sub/m.py"]


# Paths that are not UTF-8 all the way down: the input's folder itself (so, in place,
# the work tree inside it too), the output folder, and names inside the package.


def not_utf8_path(folder, name):
    return Path(os.fsdecode(os.fsencode(folder) + b"/" + name))


@needs_core
@pytest.mark.parametrize("mode", ["output folder", "in place, dropping what is not reached"])
def test_a_tree_whose_paths_are_not_utf8_is_shaken_like_any_other(tmp_path, mode):
    tree = make_tree(not_utf8_path(tmp_path, b"in\xff\xe9"), PROGRAM)
    non_utf8_names(tree, None)
    data = not_utf8_path(tree / "pkg", b"data\xff.txt")
    data.write_bytes(b"\xff data")
    output = not_utf8_path(tmp_path, b"out\xff")
    before = listing(tree)
    where = ["-o", str(output)] if mode == "output folder" else ["--in-place", "--drop-unreached"]
    result = subprocess.run(
        [sys.executable, "-m", "vorn", "shake", str(tree), "pkg.main", *where, "--verbose"],
        capture_output=True,
        env=dict(os.environ, PYTHONPATH=str(REPOSITORY / "python"), PYTHONIOENCODING="utf-8:strict"),
    )
    stdout, stderr = result.stdout.decode(), result.stderr.decode()
    assert result.returncode == 0, stderr
    assert stderr == ""
    assert "3 modules reached" in stdout
    shaken = output if mode == "output folder" else tree
    assert run_program(shaken) == EXPECTED_RUN
    assert "unused" not in (shaken / "pkg/core.py").read_text()
    assert data.read_bytes() == b"\xff data"
    if mode == "output folder":
        assert listing(tree) == before
        assert (not_utf8_path(output / "pkg", b"caf\xe9.py")).exists()
    else:
        # Only the modules nothing reaches went, each named in the listing.
        assert "    pkg/caf\\xe9.py\n" in stdout
        assert sorted(os.listdir(os.fsencode(tree / "pkg"))) == [b"__init__.py", b"core.py", b"data\xff.txt", b"main.py"]
        assert sorted(os.listdir(os.fsencode(tree))) == [b"pkg"]


# The finder of vorn.common.module_spec, broken for one module the program imports.
BROKEN_FINDER = """
import sys
from vorn.cli import main
from vorn.common import module_spec

real_find = module_spec.find_module_path

def find(spec):
    if spec == sys.argv[1]:
        raise ValueError("the finder broke")
    return real_find(spec)

module_spec.find_module_path = find
sys.exit(main(sys.argv[2:]))
"""


# Where the finder breaks: on a module the program imports, with the output in a folder
# or in place; and on one that only a module outside the package imports, which no
# import reaches (it stays, and what it imports is collected).
BROKEN_LOOKUPS = {
    "output folder": ("pkg.core", "pkg.main", ["-o", "OUT"]),
    "in place": ("pkg.core", "pkg.main", ["--in-place", "--drop-unreached"]),
    "imported from outside the package": ("pkg.helpers", "tools", ["-o", "OUT"]),
}


@needs_core
@pytest.mark.parametrize("broken, importer, where", BROKEN_LOOKUPS.values(), ids=BROKEN_LOOKUPS)
def test_a_module_the_finder_fails_on_stops_the_run_before_anything_is_written(tmp_path, broken, importer, where):
    # Taken for a module that is not there, it would be dropped and its users stripped.
    files = {**PROGRAM, "tools.py": "from pkg.helpers import helper\n", "pkg/helpers.py": "def helper():\n    pass\n"}
    tree = make_tree(tmp_path / "input", files)
    before = listing(tmp_path)
    where = [str(tmp_path / "out") if argument == "OUT" else argument for argument in where]
    result = subprocess.run(
        [sys.executable, "-c", BROKEN_FINDER, broken, "shake", str(tree), "pkg.main", *where, "-q"],
        capture_output=True,
        text=True,
        env=dict(os.environ, PYTHONPATH=str(REPOSITORY / "python")),
    )
    assert result.returncode == 1, result.stderr
    assert result.stdout == ""
    # One line, then what state the folders are in.
    assert result.stderr.startswith(
        f"vorn: could not locate module '{broken}' (reached from '{importer}'): ValueError: the finder broke; "
    )
    assert result.stderr.count("\n") == 1
    assert listing(tmp_path) == before


# A module whose tree would not fit in memory, as a small limit makes one of a small module.


@needs_core
@pytest.mark.parametrize("in_place", [False, True], ids=["output folder", "in place"])
def test_a_module_over_the_size_limit_stops_the_run_naming_it_and_the_limit(tmp_path, in_place):
    # In a folder whose name is not UTF-8: the error names the file all the same.
    tree = make_tree(not_utf8_path(tmp_path, b"input\xff"), PROGRAM)
    size = len(PROGRAM["pkg/main.py"])  # the largest module
    before = listing(tmp_path)
    options = ShakeOptions(
        input_root=tree,
        entry_modules=["pkg.main"],
        output_root=None if in_place else tmp_path / "out",
        in_place=in_place,
        max_module_bytes=size - 1,
    )
    with pytest.raises(ShakeError) as raised:
        shake(options)
    assert raised.value.path == tree.resolve() / "pkg/main.py"
    assert raised.value.message.startswith(
        f"the module holds {size} bytes of source, more than the {size - 1} one module may hold "
        "(its syntax tree would not fit in the memory available); "
    )
    assert listing(tmp_path) == before
    # At the limit, the run goes on.
    shake(ShakeOptions(input_root=tree, entry_modules=["pkg.main"], output_root=tmp_path / "out", max_module_bytes=size))
    assert run_program(tmp_path / "out") == EXPECTED_RUN


def test_the_default_size_limit_follows_the_memory_the_process_may_use():
    limit = 1 << 30
    result = subprocess.run(
        [
            sys.executable,
            "-c",
            "import resource\n"
            f"resource.setrlimit(resource.RLIMIT_DATA, ({limit}, resource.getrlimit(resource.RLIMIT_DATA)[1]))\n"
            "from vorn.module_size_limit import MEMORY_PER_SOURCE_BYTE, default_max_module_bytes\n"
            "print(default_max_module_bytes(), MEMORY_PER_SOURCE_BYTE)",
        ],
        capture_output=True,
        text=True,
        env=dict(os.environ, PYTHONPATH=str(REPOSITORY / "python")),
        check=True,
    )
    default, per_byte = map(int, result.stdout.split())
    assert 0 < default <= limit // per_byte
