"""The report of a run as one plain document of lists, numbers and strings.

It is what ``--report FILE.json`` writes (its schema is `SCHEMA_PATH`, version
`SCHEMA_VERSION`), and what the text and HTML reports render. Paths in it are relative
to the tree that was shaken, with ``/`` between parts, so that reports of the same
package compare across machines; bytes of a file name that are not valid in the file
system's encoding appear as escapes (``\\xe9``).
"""

import functools
import os
import sys
from pathlib import Path

from vorn.strip_options import strip_document

SCHEMA_VERSION = 1
SCHEMA_PATH = Path(__file__).with_name("schema.json")

# States of a file, and why a file is left as it is.
REWRITTEN = "rewritten"
DELETED = "deleted"
NOT_REACHED = "not_reached"
DROPPED = "dropped"  # not reached, and deleted by --drop-unreached
LEFT_AS_IS = "left_as_is"
ENTRY_MODULE = "entry_module"
SEVERAL_NAMES = "collected_under_several_names"
# A module that a computed import, a string naming it or the trace command may load:
# its names may be read by computed strings, so it is counted whole and left as it is.
COMPUTED_NAME = "loaded_by_computed_name"
# A module nothing was removed from, left byte for byte (the preserved layout).
NOTHING_REMOVED = "nothing_removed"
# A rewritten module printed from its tree, its layout not preserved (see FileChange).
REGENERATED = "layout_regenerated"


def printable(path):
    """`path` as text that any output stream or file can take: the bytes of a file name
    that are not valid in the file system's encoding are shown as escapes (\\xe9)."""
    encoding = sys.getfilesystemencoding()
    return str(path).encode(encoding, "surrogateescape").decode(encoding, "backslashreplace")


@functools.cache
def vorn_version():
    # Looked up once, and only when asked. The metadata installed beside the package is
    # read first: importing importlib.metadata and searching every installed package
    # costs more than starting the rest of vorn.
    package_parent = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    version = plain_metadata_version(installed_metadata_in(package_parent))
    if version is not None:
        return version
    from importlib import metadata

    try:
        distribution = metadata.distribution("vorn")
    except metadata.PackageNotFoundError:
        return "unknown"
    # The email parser that `distribution.version` reads the metadata with takes longer
    # to import than the rest; a plainly written file is read here instead.
    return plain_metadata_version(distribution.read_text("METADATA")) or distribution.version


def installed_metadata_in(installed_in):
    """The text of the METADATA file of the one "vorn-*.dist-info" folder in the folder
    `installed_in` (where an installed vorn package lies), or None when there is no
    such single folder (vorn run from its source tree) or it cannot be read."""
    try:
        folders = [name for name in os.listdir(installed_in) if name.startswith("vorn-") and name.endswith(".dist-info")]
        if len(folders) != 1:
            return None
        with open(os.path.join(installed_in, folders[0], "METADATA"), encoding="utf-8") as file:
            return file.read()
    except (OSError, UnicodeDecodeError):
        return None


def plain_metadata_version(text):
    """The Version field of the core metadata `text` when its headers are plain
    ``Name: value`` lines (continuation lines allowed, but not in the version) and
    hold exactly one Version; None otherwise."""
    if not text:
        return None
    versions = []
    lines = text.splitlines()
    for number, line in enumerate(lines):
        if not line:
            break
        if line[0] in " \t":
            if versions and versions[-1][0] == number - 1:
                return None
            continue
        name, colon, value = line.partition(":")
        if not colon or not name or not all(character.isascii() and (character.isalnum() or character in "-_.") for character in name):
            return None
        if name.lower() == "version":
            versions.append((number, value.lstrip(" \t")))
    if len(versions) != 1 or not versions[0][1]:
        return None
    return versions[0][1]


def build_document(report, *, input_root, output_root, entries, dry_run, in_place, config_file=None):
    """The document for the `ShakeReport` `report`; `output_root` is None for a dry run,
    `config_file` the configuration file read, if any."""
    root = Path(report.work_root)
    root_prefix = str(root).rstrip(os.sep) + os.sep

    def relative(path):
        # As text: pathlib's relative_to costs much over the thousands of files of a package.
        text = str(path)
        if text.startswith(root_prefix):
            text = text[len(root_prefix) :]
        elif text == str(root):
            text = "."
        return printable(Path(text).as_posix() if os.sep != "/" else text)

    def size(path):
        try:
            return os.stat(path).st_size
        except OSError:
            return 0

    deleted = set(report.files_deleted)
    files = []
    for path, change in report.file_changes.items():
        files.append(
            {
                "path": relative(path),
                "state": DELETED if path in deleted else REWRITTEN,
                "reason": REGENERATED if change.regenerated and path not in deleted else None,
                "bytes_before": change.bytes_before,
                "bytes_after": change.bytes_after,
                "statements_removed": change.statements_removed,
            }
        )
    for path, size_before in report.sizes_of_files_dropped.items():
        files.append(
            {
                "path": relative(path),
                "state": DROPPED,
                "reason": None,
                "bytes_before": size_before,
                "bytes_after": 0,
                "statements_removed": 0,
            }
        )
    dropped = set(report.sizes_of_files_dropped)
    # The unreached files come measured when the run measured them (drop_unreached_modules).
    not_reached = report.files_not_reached
    not_reached_sizes = report.sizes_not_reached
    if len(not_reached_sizes) != len(not_reached):
        not_reached_sizes = [size(path) for path in not_reached]
    # A path's hash costs more than the rest of its row: none is made when none is dropped.
    not_reached_rows = zip(not_reached, not_reached_sizes)
    if dropped:
        not_reached_rows = [(path, unchanged_size) for path, unchanged_size in not_reached_rows if path not in dropped]

    def measured(paths):
        return [(path, size(path)) for path in paths]

    for rows, state, reason in (
        (not_reached_rows, NOT_REACHED, None),
        (measured(report.entry_files), LEFT_AS_IS, ENTRY_MODULE),
        (measured(report.files_with_several_names), LEFT_AS_IS, SEVERAL_NAMES),
        (measured(report.files_kept_whole), LEFT_AS_IS, COMPUTED_NAME),
        (measured(report.files_unchanged), LEFT_AS_IS, NOTHING_REMOVED),
    ):
        for path, unchanged_size in rows:
            unchanged_size = unchanged_size or 0
            files.append(
                {
                    "path": relative(path),
                    "state": state,
                    "reason": reason,
                    "bytes_before": unchanged_size,
                    "bytes_after": unchanged_size,
                    "statements_removed": 0,
                }
            )
    files.sort(key=lambda file: file["path"])
    document = {
        "schema_version": SCHEMA_VERSION,
        "vorn_version": vorn_version(),
        "package": report.package,
        "packages": list(report.packages),
        "package_selection": report.package_selection,
        "entries": list(entries),
        "input": printable(input_root),
        "output": None if output_root is None else printable(output_root),
        "dry_run": dry_run,
        "in_place": in_place,
        "config": None if config_file is None else printable(config_file),
        "modules_reached": report.modules_collected,
        "passes": report.passes,
        "statements_removed": report.statements_removed,
        "bytes_before": report.bytes_before,
        "bytes_after": report.bytes_after,
        "code_bytes_before": report.code_bytes_before,
        "code_bytes_after": report.code_bytes_after,
        "seconds": {phase: round(seconds, 6) for phase, seconds in report.seconds.items()},
        "files": files,
        "folders_removed": sorted(relative(path) for path in report.folders_removed),
        "files_changed": sorted(relative(path) for path in report.files_changed),
        "folders_dropped": sorted(relative(path) for path in report.folders_dropped),
        "bytes_not_reached": report.bytes_not_reached,
        "bytes_dropped": report.bytes_dropped,
        "string_modules_added": report.string_modules_added,
        "traced_modules": sorted(report.traced_modules),
        "not_imported_by_trace": modules_not_imported_by_trace(report, relative),
        "unresolved_imports": [
            {"path": relative(item.path), "line": int(item.line), "expression": str(item.expression)}
            for item in report.unresolved_imports
        ],
        "warnings": [{"option": option, "name": name} for option, name in report.warnings],
        "distributions": [distribution_document(change) for change in report.distributions],
        "distributions_total": {
            key: sum(getattr(change, key) for change in report.distributions)
            for key in ("files_before", "bytes_before", "files_after", "bytes_after")
        },
        "check": None,
        "strip": strip_document(getattr(report, "strip", None)),
    }
    if getattr(report, "recovered", None):
        document["recovered"] = list(report.recovered)
    return document


def modules_not_imported_by_trace(report, relative):
    """The modules that only computed imports or strings reached, dropped because the
    --trace command did not import them: what a run that loads them would miss."""
    candidates = getattr(report, "candidates_not_traced", {})
    dropped = report.sizes_of_files_dropped
    found = [
        {"module": name, "path": relative(path), "bytes": dropped[path]}
        for path, name in candidates.items()
        if path in dropped
    ]
    return sorted(found, key=lambda item: (item["module"], item["path"]))


def distribution_document(change):
    """The member of `distributions` for a `DistributionChange`."""
    return {
        "name": change.name,
        "version": change.version,
        "dist_info": printable(change.dist_info),
        "import_names": list(change.import_names),
        "state": change.state,
        "record": change.record,
        "files_before": change.files_before,
        "bytes_before": change.bytes_before,
        "files_after": change.files_after,
        "bytes_after": change.bytes_after,
        "warnings": list(change.warnings),
        "entry_points_dropped": list(change.entry_points_dropped),
    }


def check_document(result):
    """The `check` member of the document for a `vorn.check.CheckResult`."""
    return {
        "command": result.command,
        "compare_output": result.compare_output,
        "allow_failure": result.allow_failure,
        "same": result.same,
        "passed": result.passed,
        "input": {"exit_code": result.on_input.exit_code, "stdout": result.on_input.stdout},
        "output": {"exit_code": result.on_output.exit_code, "stdout": result.on_output.stdout},
    }


def files_in_state(document, state, reason=None):
    return [file for file in document["files"] if file["state"] == state and (reason is None or file["reason"] == reason)]


def largest_removals(document, count=10):
    """The `count` shaken files that lost the most bytes, largest first."""
    shaken = [file for file in document["files"] if file["state"] in (REWRITTEN, DELETED)]
    shaken.sort(key=lambda file: (file["bytes_after"] - file["bytes_before"], file["path"]))
    return [file for file in shaken[:count] if file["bytes_before"] > file["bytes_after"]]
