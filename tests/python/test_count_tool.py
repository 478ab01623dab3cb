"""vorn-count, the counter from the command line that the profile-guided build trains on:
it must count what the driver's passes count, over the same modules."""

import json
import subprocess
import sys
from pathlib import Path

import _vorn_rs
from test_driver import needs_core
from vorn import driver

TOOL = Path(sys.executable).parent / "vorn-count"

MODULES = {
    "pkg/__init__.py": "from pkg.shapes import area\n\nprint(area(2))\n",
    "pkg/shapes.py": "from pkg.units import metres\n\n\ndef area(x):\n    return metres(x) ** 2\n\n\ndef unused():\n    pass\n",
    "pkg/units.py": "def metres(x):\n    return x\n\n\ndef feet(x):\n    return x * 3.28\n",
    "pkg/broken.py": "def broken(:\n",
}


@needs_core
def test_the_tool_counts_what_the_driver_counts(tmp_path):
    for relative, text in MODULES.items():
        (tmp_path / relative).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / relative).write_text(text)
    paths = sorted(str(tmp_path / relative) for relative in MODULES)
    result = subprocess.run([str(TOOL), str(tmp_path)], input="\n".join(paths) + "\n", capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    counted = json.loads(result.stdout)

    # The same modules through the driver's passes, every spec seeded, the broken one left out.
    modules = [("pkg", tmp_path / "pkg/__init__.py"), ("pkg.shapes", tmp_path / "pkg/shapes.py"),
               ("pkg.units", tmp_path / "pkg/units.py")]
    seeds = {name: 1 for name in ["pkg", "pkg.broken", "pkg.shapes", "pkg.units"]}
    counter, passes = driver.count_references(_vorn_rs, modules, set(modules), seeds, {}, set(), 100)
    counts = counter.references_counts
    assert counted["modules"] == 3
    assert counted["passes"] == passes
    assert counted["known"] == len(counts)
    assert counted["referenced"] == sum(1 for count in counts.values() if count)
    assert counts["pkg.units.metres"] and not counts.get("pkg.units.feet")
