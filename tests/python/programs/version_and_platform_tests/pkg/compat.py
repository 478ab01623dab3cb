import os
import platform
import sys

if sys.version_info >= (3, 8):
    from pkg.modern import load
else:
    from pkg.legacy import load

if sys.platform == "win32":
    from pkg.windows import console
elif sys.platform.startswith("linux") or sys.platform == "darwin":
    from pkg.posix import console
else:
    from pkg.posix import console

if os.name == "nt":
    import pkg.nt_only
if platform.system() == "Windows":
    import pkg.windows_only
if sys.version_info[:2] < (3, 8):
    import pkg.old_only
if sys.version_info.major == 2 or sys.version_info[0] < 3:
    import pkg.py2_only


def unused():
    return pkg.nt_only, pkg.windows_only, pkg.old_only, pkg.py2_only
