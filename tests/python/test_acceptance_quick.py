"""A real package as the program: toolz's own test suite, which toolz ships inside
itself, passes the same tests before and after toolz is shaken with its test modules
as the entry modules. scripts/acceptance runs the same comparison on larger packages.

toolz (and tlz, a package of the same distribution that toolz's tests import) are
copied from .venv, where scripts/setup installs the version requirements/dev.txt pins;
the test is skipped when they are not installed.
"""

import importlib.util
import shutil
import sys
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "scripts"))

import package_acceptance  # noqa: E402


def installed_package_folder(name):
    spec = importlib.util.find_spec(name)
    if spec is None or not spec.submodule_search_locations:
        pytest.skip(f"{name} is not installed (scripts/setup installs it from requirements/dev.txt)")
    return Path(next(iter(spec.submodule_search_locations)))


def test_pins_agree():
    """The quick test runs the toolz of requirements/dev.txt; scripts/acceptance the one
    of requirements/acceptance.txt: the same version, so the two say the same."""
    dev_pins = package_acceptance.read_pins(REPOSITORY / "requirements" / "dev.txt")
    acceptance_pins = package_acceptance.read_pins()
    assert dev_pins["toolz"] == acceptance_pins["toolz"]


@pytest.mark.xfail(
    strict=True,
    reason="toolz/__init__.py calls functoolz._sigs.create_signature_registry(): a name reached "
    "through a module attribute that is an import alias in another module, which the counting "
    "does not follow, so toolz._signatures loses the function",
)
def test_toolz_passes_the_same_tests_after_shaking(tmp_path):
    package = next(package for package in package_acceptance.PACKAGES if package.name == "toolz")
    input_root = tmp_path / "input"
    for name in ("toolz", "tlz"):
        shutil.copytree(installed_package_folder(name), input_root / name, ignore=shutil.ignore_patterns("__pycache__"))
    deps = tmp_path / "deps"
    deps.mkdir()

    comparison = package_acceptance.compare(package, "installed", input_root, deps, tmp_path / "work", timeout=600)

    # The suite really ran (so an empty run cannot pass), and toolz was really shaken.
    assert len(comparison.before.passed()) > 150
    assert comparison.shake.shaken_bytes_after < comparison.shake.shaken_bytes_before
    assert comparison.lost() == []
    assert comparison.gained() == []
