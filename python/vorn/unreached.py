"""The package's modules that no import reaches, when they stay in the output.

Such a module is left as it is, and it may still be loaded, by a name computed in a way
the collector cannot follow or by a listing of its folder. So it is collected like a
module the run does not rewrite: counted whole, everything it reads and imports
counting, so that what it imports from the rest of the package stays.
"""

import os
from pathlib import Path

from vorn.common import module_spec
from vorn.errors import ShakeError, SourceSyntaxError


def module_names_of_files(package, paths):
    """(module name, path) of each of `paths` (files of the package's folders), by
    where it lies below one of those folders; files that no import can name (a stem
    holding a ".", a name with bytes that are not UTF-8) are left out."""
    found = module_spec.find_module_path(package)
    folders = [os.fspath(folder) for folder in (found.submodule_search_locations or [])] if found else []
    named = []
    for path in paths:
        text = os.fspath(path)
        for folder in folders:
            prefix = folder.rstrip(os.sep) + os.sep
            if not text.startswith(prefix):
                continue
            *parents, file_name = text[len(prefix) :].split(os.sep)
            stem = file_name[: -len(".py")]
            if "." in stem or any("." in part for part in parents):
                break
            parts = [package, *parents] if stem == "__init__" else [package, *parents, stem]
            name = ".".join(parts)
            if is_utf8(name):
                named.append((name, path))
            break
    return named


def is_utf8(text):
    """Whether `text` holds no lone surrogates (bytes of a file name that are not UTF-8):
    no import names such a module."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def collect_unreached(collector, package, not_reached, collect):
    """Collect each module of `not_reached` (paths of unreached ".py" files of the
    package) with `collect(collector, name)`; returns the keys of the files collected
    that lie among them: those to count whole.

    A module that does not parse stays out of the collection (and as it is in the
    output): it cannot be imported here. One whose walk stops otherwise (a relative
    import above the top-level package) is counted as far as it goes."""
    wanted = {os.fspath(path) for path in not_reached}
    for name, path in module_names_of_files(package, not_reached):
        try:
            collect(collector, name)
        except SourceSyntaxError as error:
            forget_file(collector, Path(error.path))
        except ShakeError:
            pass
    return {(name, path) for name, path in collector.collected_modules if os.fspath(path) in wanted}


def forget_file(collector, path):
    files = collector.collected_files
    for key in [key for key in files if key[1] == path]:
        del files[key]
    collector.collected_files = files
