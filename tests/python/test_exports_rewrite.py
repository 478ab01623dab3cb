"""An `__all__` that only star imports read is cut to the names that stay, in every form
the remover rewrites and in both layouts: the shaken module compiles, `from mod import *`
binds exactly what remains, and with --keep-line-numbers every kept line keeps its
number. Forms it does not rewrite stay as written, with every name they list."""

import os
import subprocess
import sys

import pytest

DEFINITIONS = "\n\ndef used():\n    return 'used'\n\n\ndef gone():\n    pass\n\n\ndef gone2():\n    pass\n"

# The module's `__all__` statements, and the names `from mod import *` binds after.
FORMS = {
    "list": ('__all__ = ["used", "gone"]\n', ["used"]),
    "tuple": ('__all__ = ("used", "gone")\n', ["used"]),
    "tuple, the last kept": ('__all__ = ("gone", "used")\n', ["used"]),
    "tuple, one line each": ('__all__ = (\n    "gone",\n    "used"\n)\n', ["used"]),
    "sum of displays": ('__all__ = ["gone"] + ["used", "gone2"]\n', ["used"]),
    "lines and comments": ('__all__ = [\n    "gone",  # goes\n    "used",\n    # stays\n    "gone2",\n]\n', ["used"]),
    "annotated": ('__all__: list = ["used", "gone"]\n', ["used"]),
    "augmented": ('__all__ = ["used"]\n__all__ += ["gone"]\n', ["used"]),
    "augmented, all gone": ('__all__ = ["used"]\n__all__ += ("gone", "gone2")\n', ["used"]),
    # Not rewritten: each name listed stays.
    "bare tuple": ('__all__ = "used", "gone"\n', ["gone", "used"]),
    "two targets": ('__all__ = names = ["used", "gone"]\n', ["gone", "used"]),
    "computed": ('__all__ = [name for name in ("used", "gone")]\n', ["gone", "used"]),
}

LAYOUTS = {
    "preserve": [],
    "preserve, line numbers": ["--keep-line-numbers"],
    "regenerate": ["--layout", "regenerate"],
}


def run(command, root, cwd):
    environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONPATH", None)
    if root is not None:
        environment["PYTHONPATH"] = str(root)
    return subprocess.run(command, capture_output=True, text=True, env=environment, cwd=cwd)


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("form", FORMS)
def test_exports_read_by_star_imports_list_what_stays(tmp_path, form, layout):
    exports, bound = FORMS[form]
    source = exports + DEFINITIONS
    input_root = tmp_path / "input"
    (input_root / "pkg").mkdir(parents=True)
    (input_root / "pkg/__init__.py").write_text("from .mod import *\n")
    (input_root / "pkg/mod.py").write_text(source)
    (input_root / "app.py").write_text("import pkg\n\nprint(pkg.used())\n")
    output_root = tmp_path / "output"
    shaken = run(
        [sys.executable, "-m", "vorn", "shake", str(input_root), "app", "--package", "pkg", "-o", str(output_root),
         *LAYOUTS[layout]],
        None,
        tmp_path,
    )
    assert shaken.returncode == 0, shaken.stderr

    text = (output_root / "pkg/mod.py").read_text()
    compile(text, "mod.py", "exec")
    star = "from pkg.mod import *\nprint(sorted(name for name in dir() if not name.startswith('__')))\n"
    result = run([sys.executable, "-S", "-c", star], output_root, tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{bound}\n"
    assert run([sys.executable, "-S", "-c", "import app"], output_root, tmp_path).stdout == "used\n"
    if layout == "preserve, line numbers":
        assert text.count("\n") == source.count("\n")
        assert text.splitlines().index("def used():") == source.splitlines().index("def used():")
