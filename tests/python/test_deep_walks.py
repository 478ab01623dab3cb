"""The deepest modules the parser accepts, through every walk of the installed core,
on a Python thread with the default stack size.

The installed extension module is the build that ships (compiled with a profile, where
the compiler allows it), so its frames may differ from the C++ test build's: collecting
(parse, import walk, destruction), counting (the counter's walk) and removing (the
transformer and the generator, which writes the module back) all run here on each
input, in a child interpreter, so that an overflow shows as that process's death. The
counter's first visit takes the module's names from its reading thread, which walks the
tree too.
"""

import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

TOOL = Path(sys.executable).parent / "vorn-syntax"

# Shapes of nesting, each deepened by its count until the parser refuses it. Brackets and
# blocks stop at CPython's own limits (200 and 100); the rest at the parser's depth limit.
SHAPES = {
    "chain of additions": lambda n: "x = " + " + ".join(["a"] * n) + "\n",
    "chain of calls": lambda n: "x = a" + ".b()" * n + "\n",
    "chain of subscripts": lambda n: "x = a" + "[0]" * n + "\n",
    "unary minus": lambda n: "x = " + "-" * n + "a\n",
    "nested lambdas": lambda n: "x = " + "lambda: " * n + "0\n",
    "nested conditionals": lambda n: "x = " + "a if b else " * n + "c\n",
    # Written back without its brackets, which hold nothing the tree keeps.
    "nested brackets": lambda n: "x = " + "(" * n + "1" + ")" * n + "\n",
    "nested blocks": lambda n: "".join(" " * i + "if x:\n" for i in range(n)) + " " * n + "x = 1\n",
}


def accepted(sources):
    stream = b"".join(str(len(data)).encode() + b"\n" + data for data in (s.encode() for s in sources))
    result = subprocess.run([str(TOOL), "check-stream"], input=stream, capture_output=True, timeout=300)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return [verdict == "ok" for verdict in result.stdout.decode().splitlines()]


def deepest_accepted(shape, limit=20_000):
    low, high = 1, limit
    assert accepted([shape(low)]) == [True]
    while low < high:
        middle = (low + high + 1) // 2
        if accepted([shape(middle)])[0]:
            low = middle
        else:
            high = middle - 1
    return low


WALKS = textwrap.dedent(
    """
    import sys, threading
    from pathlib import Path
    from _vorn_rs import FileCollector, NodesRemover, ReferencesCounter
    from vorn.common import module_spec

    root = Path(sys.argv[1])
    path = root / "pkg" / "mod.py"
    outcome = {}

    def walks():
        module_spec.configure_roots([str(root)])
        collector = FileCollector("pkg", {})
        collector._process_module("pkg.mod")
        counter = ReferencesCounter({"pkg.mod.x": 1}, {}, set())
        for pass_number in range(2):
            counter.reset_counter()
            if pass_number == 0:
                # The names found on the reading thread, with its own stack.
                counter.read_ahead_modules([("pkg.mod", path)])
            counter.visit_module("pkg.mod", path)
        remover = NodesRemover(counter.references_counts, set())
        remover.process_module("pkg.mod", path)
        outcome["collected"] = len(collector.collected_files)

    thread = threading.Thread(target=walks)
    thread.start()
    thread.join()
    assert outcome["collected"] == 1, outcome
    """
)


@pytest.mark.parametrize("name", list(SHAPES))
def test_deepest_accepted_module_survives_every_walk(tmp_path, name):
    shape = SHAPES[name]
    depth = deepest_accepted(shape)
    assert depth > 1
    (tmp_path / "pkg").mkdir()
    (tmp_path / "pkg" / "__init__.py").write_text("")
    (tmp_path / "pkg" / "mod.py").write_text(shape(depth))
    result = subprocess.run([sys.executable, "-c", WALKS, str(tmp_path)], capture_output=True, timeout=300)
    assert result.returncode == 0, (depth, result.returncode, result.stderr.decode(errors="replace")[-2000:])
    expected = "x = 1\n" if name == "nested brackets" else shape(depth)
    assert (tmp_path / "pkg" / "mod.py").read_text() == expected


def test_the_longest_chain_of_calls_is_walked_in_memory_that_its_names_need(tmp_path):
    # Each link of a.b().b()... has the names of the links below it and one more; found,
    # kept and counted link by link, they took memory growing with the cube of the chain's
    # length (8 GB for the longest). The links share them now: what is left is the names
    # themselves, every prefix of the chain a key of its own (some 60 MB at the peak for
    # 1,749 links, the interpreter included).
    depth = deepest_accepted(SHAPES["chain of calls"])
    (tmp_path / "pkg").mkdir()
    (tmp_path / "pkg" / "__init__.py").write_text("")
    (tmp_path / "pkg" / "mod.py").write_text(SHAPES["chain of calls"](depth))
    # VmHWM is this process's own peak; ru_maxrss would carry the test runner's peak over
    # the fork that starts it.
    measured = WALKS + (
        "print(next(line.split()[1] for line in open('/proc/self/status') if line.startswith('VmHWM:')))\n"
    )
    result = subprocess.run([sys.executable, "-c", measured, str(tmp_path)], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr[-2000:]
    peak_kilobytes = int(result.stdout.split()[-1])
    assert depth > 1000
    assert peak_kilobytes < 256 * 1024, (depth, peak_kilobytes)
