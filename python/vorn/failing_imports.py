"""The modules whose import may fail where the shaken program runs.

Importing one of them is an effect of the import: code may test the failure
(``try: from . import fast`` / ``except ImportError:``), so every import of such a module,
and of a module that imports one, directly or not, stays wherever it runs (the core's
`ReferencesCounter.unfound_modules`). They are:

- the modules that import statements import and that are not there to import: neither in
  the input nor in the standard library (the collector's `unfound_modules`, without
  namespace packages, which have no file, and without the names that stand for others
  by `import_aliases`);
- the modules of the standard library that some platform, build or Python version the
  input may run on lacks (`fcntl` on Windows, `winreg` elsewhere, `tomllib` before 3.11,
  `_ssl` in a build without OpenSSL).
"""

from vorn.common import module_spec

# Windows only, POSIX only, optional in a build, or newer than Python 3.8.
STANDARD_MODULES_NOT_EVERYWHERE = frozenset(
    {
        "_msi", "_overlapped", "_winapi", "_wmi", "msvcrt", "nt", "winreg", "winsound",
        "_posixshmem", "_posixsubprocess", "fcntl", "grp", "posix", "pty", "pwd", "resource", "syslog",
        "termios", "tty",
        "_bz2", "_ctypes", "_curses", "_curses_panel", "_dbm", "_gdbm", "_hashlib", "_lzma", "_sqlite3",
        "_ssl", "_tkinter", "_uuid", "bz2", "ctypes", "curses", "curses.panel", "dbm.gnu", "dbm.ndbm", "lzma",
        "readline", "sqlite3", "ssl", "tkinter", "zlib",
        "_zoneinfo", "graphlib", "tomllib", "zoneinfo",
    }
)


def modules_that_may_fail_to_import(not_located, import_aliases):
    """The modules of the module docstring, given the collector's `unfound_modules`."""
    unfound = {
        spec for spec in not_located if spec not in import_aliases and module_spec.find_module_path(spec) is None
    }
    return unfound | STANDARD_MODULES_NOT_EVERYWHERE
