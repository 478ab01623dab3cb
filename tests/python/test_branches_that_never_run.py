"""Code under `if TYPE_CHECKING:` never runs: with `skip_unrun_branches` the collector
does not follow its imports, and the counter counts nothing it reads, whatever name
typing's TYPE_CHECKING goes by. A name that may hold anything else decides nothing."""

import textwrap

import pytest

from _vorn_rs import FileCollector, ReferencesCounter
from vorn.common.module_spec import configure_roots

# Module sources importing pkg.dead only where it never runs and pkg.live where it may.
DECIDED = {
    "name": """
        from typing import TYPE_CHECKING
        if TYPE_CHECKING:
            import pkg.dead
        import pkg.live
    """,
    "typing_attribute": """
        import typing
        if typing.TYPE_CHECKING:
            from pkg import dead
        else:
            from pkg import live
    """,
    "module_alias": """
        import typing as t
        if t.TYPE_CHECKING:
            from pkg.dead import Thing
        from pkg.live import other
    """,
    "name_alias": """
        from typing import TYPE_CHECKING as TC
        if TC:
            from . import dead
        elif 1:
            from . import live
    """,
    "typing_extensions": """
        from typing_extensions import TYPE_CHECKING
        import typing_extensions as te
        if TYPE_CHECKING or te.TYPE_CHECKING:
            from . import dead
        from . import live
    """,
    "negated_with_else": """
        from typing import TYPE_CHECKING
        if not TYPE_CHECKING:
            from . import live
        else:
            from . import dead
    """,
    "elif": """
        from typing import TYPE_CHECKING
        import sys
        if sys.argv:
            from . import live
        elif TYPE_CHECKING:
            from . import dead
    """,
    "after_a_surely_true_test": """
        from typing import TYPE_CHECKING
        if not TYPE_CHECKING:
            from . import live
        elif len(__name__):
            from . import dead
        else:
            from . import dead
    """,
    "conjunction": """
        from typing import TYPE_CHECKING
        import sys
        if sys.argv and TYPE_CHECKING:
            from . import dead
        from . import live
    """,
    "with_other_names_of_typing": """
        from typing import Any, TYPE_CHECKING
        if TYPE_CHECKING:
            from . import dead
        from . import live
    """,
    "inside_a_function": """
        from typing import TYPE_CHECKING
        def f():
            if TYPE_CHECKING:
                from . import dead
            from . import live
    """,
}

# Sources where the name may hold another value: pkg.maybe is followed.
UNDECIDED = {
    "own_flag": """
        TYPE_CHECKING = True
        if TYPE_CHECKING:
            from . import maybe
    """,
    "reassigned_after_the_import": """
        from typing import TYPE_CHECKING
        TYPE_CHECKING = True
        if TYPE_CHECKING:
            from . import maybe
    """,
    "fallback_assignment": """
        try:
            from typing import TYPE_CHECKING
        except ImportError:
            TYPE_CHECKING = False
        if TYPE_CHECKING:
            from . import maybe
    """,
    "global_in_a_function": """
        from typing import TYPE_CHECKING
        def enable():
            global TYPE_CHECKING
            TYPE_CHECKING = True
        if TYPE_CHECKING:
            from . import maybe
    """,
    "parameter": """
        from typing import TYPE_CHECKING
        def f(TYPE_CHECKING=True):
            if TYPE_CHECKING:
                from . import maybe
    """,
    "star_import_after": """
        from typing import TYPE_CHECKING
        from .flags import *
        if TYPE_CHECKING:
            from . import maybe
    """,
    "attribute_set": """
        import typing
        typing.TYPE_CHECKING = True
        if typing.TYPE_CHECKING:
            from . import maybe
    """,
    "other_module_named_typing_attribute": """
        import mytyping as typing
        if typing.TYPE_CHECKING:
            from . import maybe
    """,
    "other_name_of_the_same_import_rebound": """
        from typing import TYPE_CHECKING as TC, Any as TC
        if TC:
            from . import maybe
    """,
    "typing_rebound": """
        import typing
        typing = object()
        if typing.TYPE_CHECKING:
            from . import maybe
    """,
}


@pytest.fixture
def package_with(tmp_path):
    def make(source):
        pkg = tmp_path / "pkg"
        pkg.mkdir()
        (pkg / "__init__.py").write_text("")
        (pkg / "api.py").write_text(textwrap.dedent(source))
        for name in ("dead", "live", "maybe", "flags"):
            (pkg / f"{name}.py").write_text("Thing = other = 1\n")
        configure_roots([tmp_path])
        return pkg

    yield make
    configure_roots(None)


def collected(skip):
    collector = FileCollector("pkg", {})
    collector.skip_unrun_branches = skip
    collector._process_module("pkg.api")
    return {name for name, _ in collector.collected_modules}


@pytest.mark.parametrize("case", DECIDED)
def test_imports_of_branches_that_never_run_are_not_followed(package_with, case):
    package_with(DECIDED[case])
    assert "pkg.live" in collected(True) and "pkg.dead" not in collected(True)
    # The collector's own default follows every import.
    assert {"pkg.live", "pkg.dead"} <= collected(False)


@pytest.mark.parametrize("case", UNDECIDED)
def test_a_name_that_may_hold_another_value_decides_nothing(package_with, case):
    package_with(UNDECIDED[case])
    assert "pkg.maybe" in collected(True)


def counted(pkg):
    counter = ReferencesCounter({"pkg.api": 1}, {}, set())
    counter.visit_whole_module("pkg.api", str(pkg / "api.py"))
    return {name for name, count in counter.references_counts.items() if count}


@pytest.mark.parametrize("case", DECIDED)
def test_branches_that_never_run_count_nothing(package_with, case):
    pkg = package_with(DECIDED[case])
    names = counted(pkg)
    assert not any(name.startswith("pkg.dead") for name in names), sorted(names)


@pytest.mark.parametrize("case", UNDECIDED)
def test_branches_that_may_run_count(package_with, case):
    pkg = package_with(UNDECIDED[case])
    assert any(name.startswith("pkg.maybe") for name in counted(pkg))


def test_the_same_blocks_count_when_nothing_decides_them(package_with):
    # The block that never runs under typing's name runs under the module's own.
    pkg = package_with(DECIDED["name"].replace("from typing import TYPE_CHECKING", "TYPE_CHECKING = 1"))
    names = counted(pkg)
    assert any(name.startswith("pkg.dead") for name in names) and any(name.startswith("pkg.live") for name in names)


# Sources whose tests a target decides: (source, target Python, target platform).
TARGETED = {
    "version_tuple": ("""
        import sys
        if sys.version_info >= (3, 11):
            from . import live
        else:
            from . import dead
    """, "3.12", ""),
    "version_below": ("""
        import sys
        if sys.version_info < (3, 11):
            import pkg.dead
        import pkg.live
    """, "3.11", ""),
    "version_slice_and_index": ("""
        import sys
        if sys.version_info[:2] == (3, 9) or sys.version_info[0] == 2:
            from . import dead
        elif sys.version_info.minor >= 10:
            from . import live
    """, "3.13", ""),
    "version_info_imported": ("""
        from sys import version_info as v
        if v > (3, 12):
            from . import dead
        from . import live
    """, "3.8", ""),
    "platform_equal": ("""
        import sys
        if sys.platform == "win32":
            from . import dead
        else:
            from . import live
    """, "", "linux"),
    "platform_not_equal_and_startswith": ("""
        import sys
        if sys.platform != "darwin" and not sys.platform.startswith("linux"):
            from . import dead
        if sys.platform.startswith("lin"):
            from . import live
    """, "", "linux"),
    "os_name_and_platform_system": ("""
        import os, platform
        if os.name == "nt" or platform.system() == "Windows":
            from . import dead
        from . import live
    """, "", "darwin"),
    "platform_in_a_tuple": ("""
        from sys import platform
        if platform in ("win32", "cygwin"):
            from . import dead
        else:
            from . import live
    """, "", "linux"),
}

# What no target decides: a micro version, a comparison written the other way round, a
# module of the same name bound otherwise.
UNDECIDED_ON_TARGET = {
    "micro_version": ("""
        import sys
        if sys.version_info >= (3, 11, 2):
            from . import maybe
    """, "3.11", ""),
    "literal_first": ("""
        import sys
        if (3, 11) > sys.version_info:
            from . import maybe
    """, "3.12", ""),
    "sys_rebound": ("""
        import sys
        sys = object()
        if sys.platform == "win32":
            from . import maybe
    """, "", "linux"),
    "platform_assigned": ("""
        import sys
        sys.platform = "win32"
        if sys.platform == "win32":
            from . import maybe
    """, "", "linux"),
    "unknown_system": ("""
        import platform
        if platform.system() == "AIX":
            from . import maybe
    """, "", "aix"),
}


def collected_for(python, platform):
    collector = FileCollector("pkg", {})
    collector.skip_unrun_branches = True
    collector.target_python, collector.target_platform = python, platform
    collector._process_module("pkg.api")
    return {name for name, _ in collector.collected_modules}


def counted_for(pkg, python, platform):
    counter = ReferencesCounter({"pkg.api": 1}, {}, set())
    counter.target_python, counter.target_platform = python, platform
    counter.visit_whole_module("pkg.api", str(pkg / "api.py"))
    return {name for name, count in counter.references_counts.items() if count}


@pytest.mark.parametrize("case", TARGETED)
def test_branches_that_cannot_run_on_the_target_reach_and_count_nothing(package_with, case):
    source, python, platform = TARGETED[case]
    pkg = package_with(source)
    reached = collected_for(python, platform)
    assert "pkg.live" in reached and "pkg.dead" not in reached
    assert not any(name.startswith("pkg.dead") for name in counted_for(pkg, python, platform))
    # Without a target, every branch may run somewhere.
    assert {"pkg.live", "pkg.dead"} <= collected_for("", "")
    assert any(name.startswith("pkg.dead") for name in counted_for(pkg, "", ""))


@pytest.mark.parametrize("case", UNDECIDED_ON_TARGET)
def test_tests_the_target_cannot_decide_leave_every_branch(package_with, case):
    source, python, platform = UNDECIDED_ON_TARGET[case]
    package_with(source)
    assert "pkg.maybe" in collected_for(python, platform)


def test_a_target_version_is_two_numbers():
    collector = FileCollector("pkg", {})
    with pytest.raises(ValueError):
        collector.target_python = "3"
    collector.target_python = "3.11"
    assert collector.target_python == "3.11"
