"""The build's profile training script warns when the runs leave no profile under the names
the core's objects look theirs up by, so that a build never loses its profile silently."""

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "cmake" / "profile_training.cmake"
NO_PROFILE = "recorded no profile under the names the core's objects look for"


def run_training(tmp_path, recorded_names):
    """Runs the script with tools that record the given profile files, and returns its output."""
    cmake = shutil.which("cmake", path=str(Path(sys.executable).parent)) or shutil.which("cmake")
    if cmake is None:
        pytest.skip("cmake not found")
    profile = tmp_path / "profile"
    # A stand-in for the instrumented tools: it writes the profile files a run would.
    tool = tmp_path / "tool.py"
    tool.write_text(
        "import pathlib, sys\n"
        f"for name in {recorded_names!r}:\n"
        f"    (pathlib.Path({str(profile)!r}) / name).write_bytes(b'')\n"
    )
    corpus = tmp_path / "corpus.txt"
    corpus.write_text("")
    launcher = tmp_path / "tool"
    launcher.write_text(f"#!/bin/sh\nexec {sys.executable} {tool} \"$@\"\n")
    launcher.chmod(0o755)
    result = subprocess.run(
        [cmake, f"-DSYNTAX_TOOL={launcher}", f"-DNAMES_TOOL={launcher}", f"-DCOUNT_TOOL={launcher}",
         f"-DCORPUS={corpus}", f"-DCORPUS_ROOT={tmp_path}",
         f"-DPROFILE_DIR={profile}", f"-DSTAMP={tmp_path / 'stamp'}", "-DCORE_TARGET=vorn_core", "-P", str(SCRIPT)],
        capture_output=True, text=True, check=True)
    assert (tmp_path / "stamp").exists()
    # CMake wraps its warnings across lines.
    return " ".join((result.stdout + result.stderr).split())


@pytest.mark.parametrize("recorded, warned", [
    (["CMakeFiles#vorn_core.dir#src#common#ast#parser#lexer.cpp.gcda"], False),
    # Only the tools' own objects: the core would be built without a profile.
    (["CMakeFiles#vorn-syntax.dir#tools#vorn_syntax#main.cpp.gcda"], True),
    # Names that kept their build folder's path are not the names the core looks up.
    (["#work#build#pgo#build#CMakeFiles#vorn_core.dir#src#common#ast#parser#lexer.cpp.gcda"], True),
    ([], True),
])
def test_training_warns_when_the_core_has_no_profile(tmp_path, recorded, warned):
    assert (NO_PROFILE in run_training(tmp_path, recorded)) == warned
