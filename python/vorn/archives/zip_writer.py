"""A zip archive of a folder that is the same, byte for byte, for the same files: entries
sorted by path, folders included (``zipimport`` finds namespace packages by their folder
entries), every timestamp 1980-01-01 00:00, the files' permission bits kept, deflated at
a fixed level."""

import os
import stat
import zipfile

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
COMPRESS_LEVEL = 9
UNIX = 3  # the "made by" system that makes the permission bits count


def entries_of(folder):
    """(name in the archive, path) of every folder and file below `folder`, sorted by
    name; folders' names end in "/". Links were resolved by the copy."""
    entries = []
    for current, folders, files in os.walk(folder):
        relative = os.path.relpath(current, folder)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        entries.extend((prefix + name + "/", os.path.join(current, name)) for name in folders)
        entries.extend((prefix + name, os.path.join(current, name)) for name in files)
    return sorted(entries, key=lambda entry: entry[0])


def write_zip(folder, file, prefix=b""):
    """Write the zip of `folder` to the open binary `file`, after `prefix` (a zipapp's
    interpreter line)."""
    file.write(prefix)
    with zipfile.ZipFile(file, "w") as archive:
        for name, path in entries_of(folder):
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.create_system = UNIX
            mode = os.stat(path).st_mode
            if name.endswith("/"):
                info.external_attr = ((stat.S_IFDIR | 0o755) << 16) | 0x10
                archive.writestr(info, b"")
                continue
            info.external_attr = (stat.S_IFREG | stat.S_IMODE(mode)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=COMPRESS_LEVEL)
