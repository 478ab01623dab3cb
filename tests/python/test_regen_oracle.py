"""Regeneration against the running CPython, over the standard library and the test
packages: every file CPython parses is parsed and printed back by `vorn-syntax`; the text
must compile, give CPython's tree of the original (positions aside), and print back to
itself once more.

The tool runs many files per process; CPython's checks run in a pool of processes.
"""

import ast
import concurrent.futures
import io
import multiprocessing
import os
import subprocess
import sys
import tokenize
import warnings
from pathlib import Path

import python_corpus

# Long chains in the corpus (a few hundred `+` in a row) make deep trees for ast.dump.
sys.setrecursionlimit(20_000)

TOOL = Path(sys.executable).parent / "vorn-syntax"
CORPUS_PACKAGES = ("docutils", "pygments", "jinja2", "markupsafe", "networkx")
SHOWN_FAILURES = 30


def regenerate_many(paths):
    """The tool's regen-many over `paths`, in two processes: one (status, bytes) per path."""
    halves = [paths[: len(paths) // 2], paths[len(paths) // 2:]]
    with concurrent.futures.ThreadPoolExecutor(len(halves)) as pool:
        results = list(pool.map(run_regen_many, halves))
    return results[0] + results[1]


def run_regen_many(paths):
    if not paths:
        return []
    stdin = "".join(f"{path}\n" for path in paths).encode()
    result = subprocess.run([str(TOOL), "regen-many"], input=stdin, capture_output=True, timeout=1200)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return split_frames(result.stdout, len(paths))


def split_frames(output, count):
    """Splits regen-many's output: per path a line "<status> <length>" and <length> bytes."""
    frames = []
    at = 0
    while at < len(output):
        header_end = output.index(b"\n", at)
        status, length = output[at:header_end].decode().split(" ")
        start = header_end + 1
        frames.append((status, output[start:start + int(length)]))
        at = start + int(length)
    assert len(frames) == count
    return frames


NOT_IN_CORPUS = "not in corpus"


def check_regenerated(job):
    """CPython's verdict on one regenerated file: None when it is right, NOT_IN_CORPUS when
    CPython does not parse the original, else what is wrong."""
    path, status, regenerated = job
    original_bytes = Path(path).read_bytes()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            original = ast.parse(original_bytes)
        except (SyntaxError, ValueError, MemoryError, RecursionError):
            return NOT_IN_CORPUS
        if status != "ok":
            return f"{path}: regen-many says {status}: {regenerated.decode(errors='replace')}"
        try:
            tree = ast.parse(regenerated)
        except SyntaxError as error:
            return f"{path}: regenerated text does not parse: {error.msg} at line {error.lineno}: {error.text!r}"
        ours_dump, expected_dump = ast.dump(tree), ast.dump(original)
        if ours_dump != expected_dump:
            return f"{path}: {first_dump_difference(ours_dump, expected_dump)}"
        try:
            compile(regenerated, path, "exec", dont_inherit=True)
        except SyntaxError as error:
            # Some test files hold code that parses but does not compile; only a new
            # failure counts.
            try:
                compile(original_bytes, path, "exec", dont_inherit=True)
            except SyntaxError:
                return None
            return f"{path}: regenerated text does not compile: {error.msg} at line {error.lineno}"
    return None


def tool_input(path, index, tmp_path):
    """The file the tool reads for `path`: itself when Python reads it as UTF-8, else a
    UTF-8 copy of the text Python reads (the tool reads UTF-8 only; the coding comment
    is not part of the regenerated text, which Python then reads as UTF-8 by default)."""
    data = path.read_bytes()
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
        text = data.decode(encoding)
    except (SyntaxError, UnicodeDecodeError, LookupError):
        return str(path)  # Python does not read it either
    if encoding in ("utf-8", "utf-8-sig"):
        return str(path)
    copy = tmp_path / f"utf8-{index}.py"
    copy.write_bytes(text.encode("utf-8", "surrogatepass"))
    return str(copy)


def first_dump_difference(ours, theirs):
    at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
    return f"tree differs: ours ...{ours[max(0, at - 120):at + 80]}... / CPython ...{theirs[max(0, at - 120):at + 80]}..."


def check_all(jobs):
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(os.cpu_count() or 1, mp_context=context) as pool:
        return list(pool.map(check_regenerated, jobs, chunksize=16))


def test_regenerated_sources_give_cpython_trees_and_regenerate_to_themselves(tmp_path, capsys):
    groups = python_corpus.corpus_files_by_root(CORPUS_PACKAGES)
    paths = [str(path) for _, files in groups for path in files]
    inputs = [tool_input(Path(path), i, tmp_path) for i, path in enumerate(paths)]

    frames = regenerate_many(inputs)
    verdicts = check_all([(path, status, text) for path, (status, text) in zip(paths, frames)])
    in_corpus = [verdict != NOT_IN_CORPUS for verdict in verdicts]

    # Idempotence: the regenerated texts, printed once more, stay as they are.
    second_paths = []
    for i, (status, text) in enumerate(frames):
        if status == "ok" and in_corpus[i]:
            second = tmp_path / f"{i}.py"
            second.write_bytes(text)
            second_paths.append((i, str(second)))
    second_frames = regenerate_many([second for _, second in second_paths])
    unstable = {}
    for (i, _), (status, text) in zip(second_paths, second_frames):
        if status != "ok":
            unstable[i] = f"{paths[i]}: regenerated text does not parse for us: {text.decode(errors='replace')}"
        elif text != frames[i][1]:
            unstable[i] = f"{paths[i]}: not idempotent: {first_text_difference(text, frames[i][1])}"

    failures = [verdict for verdict in verdicts if verdict not in (None, NOT_IN_CORPUS)]
    with capsys.disabled():
        print()
        at = 0
        for name, files in groups:
            own = range(at, at + len(files))
            total = sum(in_corpus[i] for i in own)
            passing = sum(verdicts[i] is None for i in own)
            idempotent = sum(1 for i in own if in_corpus[i] and frames[i][0] == "ok" and i not in unstable)
            print(f"regen oracle, {name}: {passing}/{total} files give CPython's tree, "
                  f"{idempotent}/{total} regenerate to themselves")
            at += len(files)
        total = sum(in_corpus)
        passing = total - len(failures)
        print(f"regen oracle, all: {passing}/{total} files give CPython's tree "
              f"({100.0 * passing / total:.2f}%), "
              f"{len(second_paths) - len(unstable)}/{total} regenerate to themselves")
    problems = failures + list(unstable.values())
    assert not problems, f"{len(problems)} problems:\n" + "\n".join(problems[:SHOWN_FAILURES])


def first_text_difference(ours, first):
    at = next((i for i, (a, b) in enumerate(zip(ours, first)) if a != b), min(len(ours), len(first)))
    return f"second {ours[max(0, at - 60):at + 60]!r} / first {first[max(0, at - 60):at + 60]!r}"


# The same corpus in a style most of it does not have: statements put in front make the
# first indented block a tab, the first string single-quoted and the line ending "\r\n".
STYLE_PREFIX = b"if 1:\r\n\tpass\r\n_ = 'q'\r\n"


def test_corpus_in_another_style_gives_cpython_trees(tmp_path, capsys):
    inputs = []
    for _, files in python_corpus.corpus_files_by_root(CORPUS_PACKAGES):
        for path in files:
            data = python_corpus.utf8_source(path)
            if data is not None:
                variant = tmp_path / f"{len(inputs)}.py"
                variant.write_bytes(STYLE_PREFIX + data.removeprefix(b"\xef\xbb\xbf"))
                inputs.append(str(variant))
    frames = regenerate_many(inputs)
    verdicts = check_all([(path, status, text) for path, (status, text) in zip(inputs, frames)])
    total = sum(verdict != NOT_IN_CORPUS for verdict in verdicts)
    failures = [verdict for verdict in verdicts if verdict not in (None, NOT_IN_CORPUS)]
    with capsys.disabled():
        print(f"\nregen oracle, tab / single quote / CRLF style: {total - len(failures)}/{total} files "
              f"give CPython's tree")
    assert not failures, f"{len(failures)} files differ:\n" + "\n".join(failures[:SHOWN_FAILURES])
    # The style did change: the tab and the quote reach the regenerated text.
    assert all(text.startswith(b"if 1:\r\n\tpass\r\n_ = 'q'\r\n") for status, text in frames if status == "ok")


# ----- The commands themselves -----


def test_regen_prints_the_text_as_it_is(tmp_path):
    path = tmp_path / "crlf.py"
    path.write_bytes(b"import os\r\ndef f(a):\r\n  return a  # comment\r\n")
    result = subprocess.run([str(TOOL), "regen", str(path)], capture_output=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == b"import os\r\n\r\n\r\ndef f(a):\r\n  return a\r\n\r\n\r\n"


def test_regen_reports_a_parse_error(tmp_path):
    path = tmp_path / "broken.py"
    path.write_bytes(b"def f(a,\n    pass\n")
    result = subprocess.run([str(TOOL), "regen", str(path)], capture_output=True, timeout=60)
    assert result.returncode == 1
    assert result.stdout == b""
    assert b"SyntaxError" in result.stderr and str(path).encode() in result.stderr


def test_regen_many_frames_every_outcome(tmp_path):
    good, broken, missing = tmp_path / "good.py", tmp_path / "broken.py", tmp_path / "missing.py"
    good.write_bytes(b"x = 'a\\n'\n")
    broken.write_bytes(b"x = (\n")
    frames = run_regen_many([str(good), str(broken), str(missing), str(good)])
    assert frames[0] == ("ok", b"x = 'a\\n'\n") == frames[3]
    assert frames[1][0] == "error" and b"SyntaxError" in frames[1][1]
    assert frames[2] == ("unreadable", b"")
