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


TOOLZ = next(package for package in package_acceptance.PACKAGES if package.name == "toolz")


@pytest.fixture
def toolz_tree(tmp_path):
    """(input root, dependencies folder) with copies of the installed toolz and tlz."""
    input_root = tmp_path / "input"
    for name in ("toolz", "tlz"):
        shutil.copytree(installed_package_folder(name), input_root / name, ignore=shutil.ignore_patterns("__pycache__"))
    deps = tmp_path / "deps"
    deps.mkdir()
    return input_root, deps


def test_toolz_passes_the_same_tests_after_shaking(toolz_tree, tmp_path):
    input_root, deps = toolz_tree
    comparison = package_acceptance.compare(TOOLZ, "installed", input_root, deps, tmp_path / "work", timeout=600)

    # The suite really ran (so an empty run cannot pass), and toolz was really shaken:
    # every module counted. (The whole suite uses every definition of toolz, so the shake
    # keeps each file as it is; the single test modules below show what goes.)
    assert len(comparison.before.passed()) > 150
    assert comparison.shake.modules_reached > 30
    assert comparison.lost() == []
    assert comparison.gained() == []


# One test module alone is a smaller program, so more of toolz goes: functoolz's
# functions then reach toolz._signatures only through a module alias imported at the
# end of functoolz.py, and curried's namespace is built from names toolz re-exports.
# The other test modules are no part of that program: dropped, rather than left in the
# output, where they would keep what they use.
@pytest.mark.parametrize("module", ["toolz.tests.test_functoolz", "toolz.tests.test_curried"])
def test_one_toolz_test_module_passes_the_same_tests_after_shaking(toolz_tree, tmp_path, module):
    input_root, deps = toolz_tree
    comparison = package_acceptance.compare_test_module(
        TOOLZ, module, input_root, deps, tmp_path / "work", timeout=600, options=("--drop-unreached",)
    )

    assert len(comparison.before.passed()) >= 5
    assert comparison.shake.statements_removed > 0
    assert comparison.lost() == []
    assert comparison.gained() == []
