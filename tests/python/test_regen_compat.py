"""Regenerated text compiles on every older Python that compiles the text it comes from.

The older interpreters are those under ~/.pyenv/versions (3.8 to 3.12; the tests skip
when there are none). Three sets of inputs: a table of modules in the forms Python read
before 3.12 (f-strings whose fields hold strings, nested f-strings, format specs,
`=` and conversions, prefixes, triple quotes; walrus, starred and subscript forms);
the corpus of the regeneration oracle (the running interpreter's standard library and
the test packages), in its own style and in another; and each older interpreter's own
standard library. Each interpreter compiles a whole batch, the originals and their
regenerated texts, in one child process.

    VORN_COMPAT_VERSIONS=3.8,3.11   only these older versions (default: every one found)
"""

import ast
import concurrent.futures
import json
import os
import subprocess
import warnings
from pathlib import Path

import pytest

import python_corpus
from test_regen_oracle import CORPUS_PACKAGES, STYLE_PREFIX, regenerate_many, run_regen_many, tool_input

OLDEST, NEWEST = (3, 8), (3, 12)
SHOWN_FAILURES = 30


def older_interpreters():
    """(version, python) of the newest patch release of each minor version in range."""
    versions = Path.home() / ".pyenv" / "versions"
    wanted = os.environ.get("VORN_COMPAT_VERSIONS")
    found = {}
    for folder in sorted(versions.iterdir()) if versions.is_dir() else []:
        parts = folder.name.split(".")
        if len(parts) < 2 or not (parts[0].isdigit() and parts[1].isdigit()):
            continue
        minor = (int(parts[0]), int(parts[1]))
        python = folder / "bin" / "python"
        if OLDEST <= minor <= NEWEST and python.exists():
            found[minor] = python
    if wanted:
        keep = {tuple(int(part) for part in version.split(".")) for version in wanted.split(",")}
        found = {minor: python for minor, python in found.items() if minor in keep}
    return sorted(found.items())


INTERPRETERS = older_interpreters()
needs_interpreters = pytest.mark.skipif(not INTERPRETERS, reason="no Python 3.8 to 3.12 under ~/.pyenv/versions")

# Run by each older interpreter: lines "original<TAB>regenerated" on stdin; compiles each
# original and, when that works, its regenerated text; prints what failed as JSON.
COMPILE_BOTH = r"""
import json, sys, warnings
warnings.simplefilter("ignore")
compiled, failures = 0, []
for line in sys.stdin:
    original, regenerated = line.rstrip("\n").split("\t")
    try:
        with open(original, "rb") as file:
            compile(file.read(), original, "exec", dont_inherit=True)
    except Exception:
        continue
    compiled += 1
    try:
        with open(regenerated, "rb") as file:
            compile(file.read(), original, "exec", dont_inherit=True)
    except Exception as error:
        failures.append("%s: %s: %s" % (original, type(error).__name__, error))
print(json.dumps({"compiled": compiled, "failures": failures}))
"""


def compile_with(python, pairs):
    """What `python` says of (original, regenerated) path pairs: how many originals it
    compiles, and the regenerated texts of those that it does not."""
    stdin = "".join(f"{original}\t{regenerated}\n" for original, regenerated in pairs)
    result = subprocess.run([str(python), "-I", "-c", COMPILE_BOTH], input=stdin.encode(),
                            capture_output=True, timeout=600)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return json.loads(result.stdout)


def compile_with_each(pairs):
    """{version: verdict of compile_with} for every older interpreter, run side by side."""
    with concurrent.futures.ThreadPoolExecutor(len(INTERPRETERS)) as pool:
        verdicts = pool.map(lambda item: compile_with(item[1], pairs), INTERPRETERS)
        return {version: verdict for (version, _), verdict in zip(INTERPRETERS, verdicts)}


def version_text(version):
    return ".".join(map(str, version))


# Modules as Python before 3.12 reads them. The first string of a module sets the
# quote the generator prefers; several cases start with one to try both.
FIXTURES = {
    # Fields that hold strings, in either quote.
    "field string, other quote": "d = {}\nx = f\"{d['k']}\"\ny = f'{d[\"k\"]}'\n",
    "field string, single preferred": "s = 'a'\nd = {}\nx = f\"{d['k']}\"\ny = f'{d[\"k\"]}'\n",
    "literal holds a quote": "d = {}\nx = f\"it's {d['k']}\"\ny = f'say \"{d[\"k\"]}\"'\n",
    "literal holds both quotes": "d = {}\nx = f'\\'q\\' \"{d[\"k\"]}\"'\ny = f\"'{d['k']}' \\\"q\\\"\"\n",
    "string with brackets and marks": "x = f\"{'#'}{'a:b'}{'{'}{'}'}{'!r'}{'=' * 3}\"\n",
    "raw characters in field strings": "x = f\"{'\t'}{'\u00a0'}{'\x0c'}{'\u200b'}{'\u00e9'.upper()}\"\n",
    "concatenated parts": "d = {}\nx = (f\"{d['a']}\" '\"' f'{d[\"b\"]}' \"'\")\n",
    "concatenated strings in a field": "x = f\"{'a' 'b'}{'c'  'd'}\"\n",
    # Nested f-strings, to the four levels the four quotes allow.
    "nested f-string": "x = 1\ny = f\"{f'{x}'}\"\nz = f'{f\"{x!r}\"}'\n",
    "four levels": "x = 1\ny = f'''{f\"\"\"{f'{f\"{x}\"}'}\"\"\"}'''\n",
    "four levels, double first": "x = 1\ny = f\"\"\"{f'''{f\"{f'{x}'}\"}'''}\"\"\"\n",
    "nested f-string with a literal quote": "x = 1\ny = f\"{f'it is {x}'}\"\nz = f'''{f\"it's {x}\"}'''\n",
    # Format specs with nested fields.
    "spec with fields": "x, w, p = 1.5, 8, 2\ny = f\"{x:>{w}.{p}f}|{x:{'>' if w else '<'}{w}}\"\n",
    "spec with a nested f-string": "x, w = 1, 3\ny = f\"{x:{f'{w}'}}\"\nz = f'{x:{w}}{x:\"^{w}\"}'\n",
    # The `=` debug form and conversions.
    "debug form": "x, d = 1, {}\ny = f\"{x = }{x=!r:>10}{d['k']=}\"\nz = f'{d[\"k\"] = !s}'\n",
    "conversions": "x = 1\ny = f\"{x!r} {x!s:>3} {x!a}\" f'{x!r:{x}}'\n",
    # Prefixes.
    "raw and byte prefixes": "x = 1\ny = rf\"\\d{x}\\w\" + fr'{x}\\n' + Rf'{x!r}\\{{'\nz = f\"{b'ab'!r}{rb'd' if 0 else r'a'}\"\n",
    "unicode and bytes in fields": "x = f\"{u'a'}{b'' if 0 else b'q'}\"\n",
    # Triple quotes and line breaks.
    "triple-quoted with line breaks": "d = {}\nx = f'''line one\n{d['k']}\n\"q\" and 'q'\nend'''\n",
    "triple-quoted field string with a line break": "x = f\"\"\"{'''a\nb'''}\"\"\"\ny = f'''{\"\"\"c\nd\"\"\"}'''\n",
    "field split over lines": "x = 1\ny = f'''{x +\n 1}'''\n",
    "triple quote, quote before the close": "x = f'''{\"'\"}'''\nd = f\"\"\"a\"{'\"'}b\"\"\"\n",
    # Other constructs with forms newer than the input.
    "lambda, walrus, dict and set in fields": "y = f\"{(lambda: 1)()}{(x := 2)}{ {'a': 1}['a']}{ {3}}\"\n",
    "walrus in a set and a subscript": "a = [1]\nb = {(x := 1), 2}\nc = {(y := v) for v in a}\nd = a[(z := 0)]\n"
                                       "e = a[(w := 0):1]\nf = list((u := v) for v in a)\n",
    "starred in return, for and augmented assignment": "a, b = [1], 2\ndef f():\n    return (*a, b)\n"
                                                         "def g():\n    yield (*a, b)\nfor x in (*a, b):\n    pass\n"
                                                         "c = []\nc += (*a, b)\nd = *a, b\n",
    "starred in a subscript": "d = {}\na = [1]\nd[(*a, 2)] = 1\ne = d[(*a, 2)]\n",
}


@needs_interpreters
def test_tricky_shapes_compile_wherever_they_compiled(tmp_path):
    originals = []
    for i, source in enumerate(FIXTURES.values()):
        path = tmp_path / f"case{i}.py"
        path.write_text(source, encoding="utf-8")
        originals.append(str(path))
    frames = run_regen_many(originals)
    pairs = []
    for name, original, (status, text) in zip(FIXTURES, originals, frames):
        assert status == "ok", f"{name}: {text.decode(errors='replace')}"
        regenerated = Path(original).with_suffix(".regen.py")
        regenerated.write_bytes(text)
        pairs.append((original, str(regenerated)))
        # Still the tree of the input, and stable when printed once more.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            assert ast.dump(ast.parse(text)) == ast.dump(ast.parse(FIXTURES[name])), f"{name}:\n{text.decode()}"
    again = run_regen_many([regenerated for _, regenerated in pairs])
    for name, (_, text), (status, second) in zip(FIXTURES, frames, again):
        assert (status, second) == ("ok", text), f"{name}: not stable:\n{text.decode()}\n{second.decode()}"

    names = {original: name for name, original in zip(FIXTURES, originals)}
    problems = []
    for version, verdict in compile_with_each(pairs).items():
        # Every case is written for the oldest version: each one compiles everywhere.
        assert verdict["compiled"] == len(pairs), f"Python {version_text(version)} rejects a case as written"
        for failure in verdict["failures"]:
            original = failure.split(": ", 1)[0]
            regenerated = Path(original).with_suffix(".regen.py").read_text(encoding="utf-8")
            problems.append(f"Python {version_text(version)}, {names[original]}: {failure}\n{regenerated}")
    assert not problems, "\n".join(problems)


@needs_interpreters
def test_corpus_compiles_wherever_it_compiled(tmp_path, capsys):
    # The corpus as it is, and in the other style of the regeneration oracle (single
    # quotes preferred, a tab, CRLF).
    originals, inputs = [], []
    for i, path in enumerate(python_corpus.corpus_files(CORPUS_PACKAGES)):
        originals.append(str(path))
        inputs.append(tool_input(path, i, tmp_path))
        data = python_corpus.utf8_source(path)
        if data is not None:
            variant = tmp_path / f"style-{i}.py"
            variant.write_bytes(STYLE_PREFIX + data.removeprefix(b"\xef\xbb\xbf"))
            originals.append(str(variant))
            inputs.append(str(variant))
    frames = regenerate_many(inputs)
    pairs = []
    for i, (original, (status, text)) in enumerate(zip(originals, frames)):
        if status != "ok":
            continue  # not parsed by us: the regeneration oracle says whether it should be
        regenerated = tmp_path / f"regen-{i}.py"
        regenerated.write_bytes(text)
        pairs.append((original, str(regenerated)))

    verdicts = compile_with_each(pairs)
    failures = []
    with capsys.disabled():
        print()
        for version, verdict in verdicts.items():
            compiled, failed = verdict["compiled"], len(verdict["failures"])
            print(f"regen compat, Python {version_text(version)}: {compiled - failed}/{compiled} modules it "
                  f"compiles (the corpus in two styles) still compile regenerated")
            failures += [f"Python {version_text(version)}: {failure}" for failure in verdict["failures"]]
    assert not failures, f"{len(failures)} failures:\n" + "\n".join(failures[:SHOWN_FAILURES])


def stdlib_of(python):
    folder = subprocess.run([str(python), "-I", "-c", "import sysconfig; print(sysconfig.get_paths()['stdlib'])"],
                            capture_output=True, text=True, check=True, timeout=60).stdout.strip()
    return [path for path in sorted(Path(folder).rglob("*.py")) if "site-packages" not in path.parts]


@needs_interpreters
def test_each_interpreters_own_library_compiles_regenerated(tmp_path, capsys):
    # Code written for each older version: its own standard library.
    batches = []
    for version, python in INTERPRETERS:
        paths = stdlib_of(python)
        folder = tmp_path / version_text(version)
        folder.mkdir()
        batches.append((version, python, paths, [tool_input(path, i, folder) for i, path in enumerate(paths)]))
    frames = regenerate_many([path for *_, inputs in batches for path in inputs])

    jobs, at = [], 0
    for version, python, paths, _ in batches:
        pairs = []
        for i, (status, text) in enumerate(frames[at:at + len(paths)]):
            if status == "ok":
                regenerated = tmp_path / version_text(version) / f"regen-{i}.py"
                regenerated.write_bytes(text)
                pairs.append((str(paths[i]), str(regenerated)))
        at += len(paths)
        jobs.append((version, python, pairs))
    with concurrent.futures.ThreadPoolExecutor(len(jobs)) as pool:
        verdicts = list(pool.map(lambda job: compile_with(job[1], job[2]), jobs))

    failures = []
    with capsys.disabled():
        print()
        for (version, _, _), verdict in zip(jobs, verdicts):
            compiled, failed = verdict["compiled"], len(verdict["failures"])
            print(f"regen compat, Python {version_text(version)}'s own library: {compiled - failed}/{compiled} "
                  f"modules still compile regenerated")
            failures += [f"Python {version_text(version)}: {failure}" for failure in verdict["failures"]]
    assert not failures, f"{len(failures)} failures:\n" + "\n".join(failures[:SHOWN_FAILURES])
