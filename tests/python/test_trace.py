"""--trace: a command of the user's runs once against the input before anything is
written, and the modules of the package it imports are collected (kept whole when
nothing else reaches them). Run through `vorn.driver.shake` with the real core."""

import os
import shlex
import subprocess
import sys

import pytest

from vorn.driver import ShakeError, ShakeOptions, shake

# The loader computes the plugin's module name and the function's name from values:
# neither an import, a literal package part nor a string names pkg.alpha.
FILES = {
    "app.py": "from pkg.loader import run\n\nprint(run('alpha'))\n",
    "pkg/__init__.py": "",
    "pkg/loader.py": (
        "import importlib\n\n"
        "PARTS = {'alpha': ['pkg', 'alpha']}\n\n\n"
        "def run(name):\n"
        "    module = importlib.import_module('.'.join(PARTS[name]))\n"
        "    return getattr(module, 'gr' + 'eet')()\n"
    ),
    "pkg/alpha.py": "def greet():\n    return 'alpha says hi'\n\n\ndef unused():\n    return 'unused'\n",
}


@pytest.fixture
def input_root(tmp_path):
    root = tmp_path / "input"
    for relative, text in FILES.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


def python_command(code):
    return shlex.join([sys.executable, "-c", code])


def run_app(root):
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
    result = subprocess.run([sys.executable, "-S", "-c", "import app"], capture_output=True, text=True, env=environment)
    return result.returncode, result.stdout


def options(input_root, output_root, **more):
    return ShakeOptions(input_root=input_root, entry_modules=["app"], package="pkg", output_root=output_root, **more)


def test_without_a_trace_the_plugin_is_not_reached(input_root, tmp_path):
    report = shake(options(input_root, tmp_path / "out"))
    assert tmp_path / "out/pkg/alpha.py" in report.files_not_reached
    assert report.traced_modules == []


def test_traced_modules_are_collected_and_kept_whole(input_root, tmp_path):
    output_root = tmp_path / "out"
    report = shake(
        options(input_root, output_root, trace=python_command("import app"), drop_unreached=True)
    )
    assert report.traced_modules == ["pkg", "pkg.loader", "pkg.alpha"]
    # Reached by nothing else: its names may be read by computed strings.
    assert report.files_kept_whole == [output_root / "pkg/alpha.py"]
    assert "def unused" in (output_root / "pkg/alpha.py").read_text()
    assert report.files_dropped == []
    assert run_app(output_root) == run_app(input_root) == (0, "alpha says hi\n")
    # The trace wrote nothing into the input.
    assert not list(input_root.rglob("__pycache__"))


@pytest.mark.parametrize(
    "command, message",
    [
        (python_command("import sys; sys.exit(3)"), "exited with code 3"),
        (python_command("import time; time.sleep(60)"), "did not finish within 0.5 seconds"),
    ],
    ids=["failing", "hanging"],
)
def test_a_trace_command_that_fails_stops_the_run_before_anything_is_written(input_root, tmp_path, command, message):
    output_root = tmp_path / "out"
    with pytest.raises(ShakeError, match=message) as raised:
        shake(options(input_root, output_root, trace=command, trace_timeout=0.5))
    assert raised.value.exit_code == 1
    assert not output_root.exists()


def test_the_output_of_a_failing_command_is_shown(input_root, tmp_path):
    command = python_command("import sys; print('the tests failed'); sys.exit(1)")
    with pytest.raises(ShakeError, match="the tests failed"):
        shake(options(input_root, tmp_path / "out", trace=command))
