"""Swapping two folders in one step: `renameat2` with `RENAME_EXCHANGE`.

After `exchange(a, b)` each path names what the other named; no moment exists in which
either is missing. Python's `os` has no such call yet, so it is taken from the C
library through ctypes. `ExchangeUnsupported` says that the system cannot do it (no
such function, or a file system that refuses the flag); the caller then falls back to
two renames, and must be able to repair the moment between them.
"""

import ctypes
import errno
import os

AT_FDCWD = -100
RENAME_EXCHANGE = 1 << 1

_renameat2 = None


class ExchangeUnsupported(Exception):
    """This system or file system cannot exchange two folders in one step."""


def exchange(first, second):
    """Swap the entries `first` and `second` (same file system), both of which exist."""
    native = getattr(os, "renameat2", None)
    if native is not None and hasattr(os, "RENAME_EXCHANGE"):
        try:
            native(first, second, flags=os.RENAME_EXCHANGE)
        except OSError as error:
            if error.errno in (errno.EINVAL, errno.ENOSYS):
                raise ExchangeUnsupported(os.strerror(error.errno)) from error
            raise
        return
    function = _libc_renameat2()
    result = function(AT_FDCWD, os.fsencode(first), AT_FDCWD, os.fsencode(second), RENAME_EXCHANGE)
    if result != 0:
        number = ctypes.get_errno()
        if number in (errno.EINVAL, errno.ENOSYS):
            raise ExchangeUnsupported(os.strerror(number))
        raise OSError(number, os.strerror(number), os.fspath(first), None, os.fspath(second))


def _libc_renameat2():
    global _renameat2
    if _renameat2 is None:
        try:
            function = ctypes.CDLL(None, use_errno=True).renameat2
        except (OSError, AttributeError) as error:
            raise ExchangeUnsupported("the C library has no renameat2") from error
        function.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]
        function.restype = ctypes.c_int
        _renameat2 = function
    return _renameat2
