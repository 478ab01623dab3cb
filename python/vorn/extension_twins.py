"""Python modules that are the twins of extension modules built for any Python.

A package compiled with Cython or mypyc ships ``md.cpython-313-x86_64-linux-gnu.so``
beside ``md.py``; the import system loads the extension where its tag fits the running
interpreter, and the source elsewhere. The collector walks the twin of an extension it
locates in its stead (`FileCollector.extension_twin_files`); a source module beside an
extension for another interpreter is the same twin where that interpreter runs the
program, so it is counted whole and left as it is too.
"""

import os

EXTENSION_ENDINGS = (".so", ".pyd")


def twins_of_extension_modules(modules):
    """The (name, path) of `modules` (Python source modules) that have an extension
    module beside them: a file of the same folder named like the module, a ".", any tag
    and ".so" or ".pyd". Each folder is listed once."""
    listings = {}
    twins = set()
    for name, path in modules:
        folder, file_name = os.path.split(os.fspath(path))
        if not file_name.endswith(".py"):
            continue
        listing = listings.get(folder)
        if listing is None:
            try:
                listing = listings[folder] = [entry for entry in os.listdir(folder or ".") if entry.endswith(EXTENSION_ENDINGS)]
            except OSError:
                listing = listings[folder] = []
        prefix = file_name[: -len("py")]
        if any(entry.startswith(prefix) for entry in listing):
            twins.add((name, path))
    return twins
