"""Distribution names, compared as the packaging rules compare them: case, and runs of
"-", "_" and "." make no difference ("Markdown_It.py" is "markdown-it-py")."""

import re

DIST_INFO_SUFFIX = ".dist-info"

_SEPARATORS = re.compile(r"[-_.]+")


def normalized_name(name):
    return _SEPARATORS.sub("-", name).lower()


def is_dist_info_folder_name(name):
    return name.endswith(DIST_INFO_SUFFIX) and len(name) > len(DIST_INFO_SUFFIX)


def name_and_version_of_folder(folder_name):
    """The name and version spelt in a "NAME-VERSION.dist-info" folder's name (the
    wheel format escapes "-" in both as "_"); the version is "" when the name has none."""
    stem = folder_name[: -len(DIST_INFO_SUFFIX)]
    name, _, version = stem.partition("-")
    return name, version


def metadata_fields(text):
    """The Name and Version headers of core metadata `text` (the header lines before the
    first empty line), each None when missing; read by hand, as the email parser that
    importlib.metadata uses costs more to import than a run's start."""
    fields = {"name": None, "version": None}
    for line in text.splitlines():
        if not line.strip():
            break
        key, colon, value = line.partition(":")
        key = key.strip().lower()
        if colon and key in fields and fields[key] is None:
            fields[key] = value.strip()
    return fields["name"], fields["version"]
