"""The module names of source files by their paths, under the two rules of import."""

import pytest

from vorn.module_paths import identifier_module_name, importable_module_name

CASES = [
    # parts below the folder searched, importable_module_name, identifier_module_name
    (("pkg", "mod.py"), "pkg.mod", "pkg.mod"),
    (("pkg", "__init__.py"), "pkg", "pkg"),
    (("__init__.py",), "", ""),
    (("tool.pyw",), "tool", "tool"),
    (("pkg", "my-plugin.py"), "pkg.my-plugin", None),  # import_module loads it, no statement spells it
    (("2to3", "fix.py"), "2to3.fix", None),
    (("pkg", "a.b.py"), None, None),  # a "." in a part is a package boundary
    (("pkg.old", "mod.py"), None, None),
    (("pkg", "caf\udce9.py"), None, None),  # bytes of the name that are not UTF-8
    (("pkg", "café.py"), "pkg.café", "pkg.café"),
]


@pytest.mark.parametrize("parts, importable, identifier", CASES)
def test_module_names_by_path(parts, importable, identifier):
    assert importable_module_name(parts) == importable
    assert identifier_module_name(parts) == identifier
