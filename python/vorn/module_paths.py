"""The module name of a source file, from its path's parts below a folder that imports
search (a package's folder, or a root of the search path).

The last part is the file's name with its suffix; an ``__init__`` file names its folder
("" for the folder searched itself). Two rules, for two ways of importing:

- `importable_module_name`: every name that ``importlib.import_module`` can load: no
  part holds a ".", and the name is text (a file name's bytes that are not UTF-8 make
  lone surrogates, which no import names).
- `identifier_module_name`: the names that an ``import`` statement can spell: every part
  an identifier.

Each gives None for a file that no such name reaches.
"""

import os


def importable_module_name(parts):
    name_parts = _module_parts(parts)
    if any("." in part for part in name_parts):
        return None
    name = ".".join(name_parts)
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        return None
    return name


def identifier_module_name(parts):
    name_parts = _module_parts(parts)
    return ".".join(name_parts) if all(part.isidentifier() for part in name_parts) else None


def _module_parts(parts):
    *folders, file_name = parts
    stem = os.path.splitext(file_name)[0]
    return folders if stem == "__init__" else [*folders, stem]
