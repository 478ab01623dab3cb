"""After a shake, in the work tree: each distribution's `*.dist-info` made true again.

- A distribution that stays keeps its `*.dist-info` folder; its ``RECORD`` is rewritten
  to list exactly the files that remain, each with its hash and size as they are now
  (rows of files the run deleted go, as do those of the bytecode caches the copy leaves
  out; rows that point outside the tree stay as they are). A ``RECORD`` that did not
  match its files before the run is said so in a warning, and is rewritten the same way.
- A distribution that nothing reaches is dropped whole when asked (its files, its
  `*.dist-info`, its scripts in ``bin/``), unless another distribution that stays lists
  the same file; the folders that this leaves empty go too.
- A `*.dist-info` without ``RECORD`` is kept as it is, with a warning.

What is written or deleted is added to the run's report, so that it goes into place
with the rest of the shaken tree (all or nothing).
"""

import os
import tempfile
from pathlib import Path

from vorn import tree_walk
from vorn.distributions.environment import CACHE_FOLDER, find_distributions, size_or_none, verify_before_run
from vorn.distributions.record import RecordEntry, RecordText, format_record, hash_and_size, is_unhashed

KEPT = "kept"
NOT_REACHED = "not_reached"  # nothing reaches it; it stays as it is
DROPPED = "dropped"

RECORD_REWRITTEN = "rewritten"
RECORD_UNCHANGED = "unchanged"
RECORD_MISSING = "missing"


class DistributionChange:
    """What the run did to one distribution, for the report."""

    __slots__ = (
        "name", "version", "dist_info", "state", "record", "import_names",
        "files_before", "bytes_before", "files_after", "bytes_after", "warnings",
    )

    def __init__(self, distribution):
        self.name: str = distribution.name
        self.version: str = distribution.version
        self.dist_info: str = os.path.basename(distribution.dist_info)  # the folder's name
        self.import_names: list[str] = list(distribution.import_names)
        self.state: str = KEPT
        self.record: str = RECORD_UNCHANGED if distribution.record is not None else RECORD_MISSING
        self.files_before: int = distribution.files_before
        self.bytes_before: int = distribution.bytes_before
        self.files_after: int = 0
        self.bytes_after: int = 0
        self.warnings: list[str] = []


def read_environment(root, caches_root=None):
    """The distributions installed in `root`, each compared with its RECORD (call it
    before the run changes anything). `caches_root` is the folder whose bytecode caches
    stay where they are (the input of an in-place run, which the copy left them out of):
    rows of caches there stay listed."""
    distributions = find_distributions(root)
    for distribution in distributions:
        distribution.caches_root = None if caches_root is None else os.fspath(caches_root)
        verify_before_run(distribution)
    return distributions


def update_distributions(distributions, report, collected_paths, may_drop, drop):
    """Rewrite the RECORDs of the distributions that stay and, with `drop`, drop those
    that no file of `collected_paths` (texts) belongs to and that `may_drop(distribution)`
    lets go; returns the `DistributionChange` of each. Deleted files and folders join the
    report's dropped ones, the RECORDs written its `records_rewritten`."""
    reached = {id(distribution) for distribution in distributions if is_reached(distribution, collected_paths)}
    to_drop = [
        distribution
        for distribution in distributions
        if id(distribution) not in reached and distribution.record is not None and may_drop(distribution)
    ]
    staying_files = {
        path
        for distribution in distributions
        if distribution not in to_drop
        for path in (*distribution.listed.values(), *distribution.unlisted, *distribution.scripts)
    }
    changed = {os.fspath(path) for path in report.files_rewritten}
    changes = []
    for distribution in distributions:
        change = DistributionChange(distribution)
        changes.append(change)
        if distribution.record is None:
            change.warnings.append(f"{change.dist_info} has no RECORD: its metadata is kept as it is")
        elif distribution.missing or distribution.mismatched or distribution.unlisted:
            change.warnings.append(f"the RECORD of {change.dist_info} did not match its files before the run "
                                   f"({mismatch_text(distribution)}): rewritten from the files the run leaves")
        if distribution in to_drop:
            change.state = DROPPED if drop else NOT_REACHED
            size = drop_distribution(distribution, staying_files, report, delete=drop)
            report.bytes_not_reached += size
            if drop:
                report.bytes_dropped += size
                continue
        elif id(distribution) not in reached:
            change.state = NOT_REACHED
        if distribution.record is not None and rewrite_record(distribution, changed):
            change.record = RECORD_REWRITTEN
            report.records_rewritten.append(Path(distribution.record_path))
        change.files_after, change.bytes_after = measure_after(distribution)
    report.folders_dropped.sort()
    return changes


def is_reached(distribution, collected_paths):
    return any(path in collected_paths for path in (*distribution.listed.values(), *distribution.unlisted))


def mismatch_text(distribution):
    parts = []
    for count, what in (
        (distribution.mismatched, "with another hash or size"),
        (distribution.missing, "listed but missing"),
        (len(distribution.unlisted), "not listed"),
    ):
        if count:
            parts.append(f"{count} {'file' if count == 1 else 'files'} {what}")
    return ", ".join(parts)


def drop_distribution(distribution, staying_files, report, delete):
    """Delete (with `delete`) every file of `distribution` that no staying distribution
    lists, its `*.dist-info` included, and the folders left empty; returns their size."""
    files = set(distribution.files())
    for entry in tree_walk.walk(distribution.dist_info, real_paths=False):
        if entry.is_file:
            files.add(entry.path)
    files -= staying_files
    files -= {os.fspath(path) for path in report.sizes_of_files_dropped}
    total = 0
    dropped = []
    for path in sorted(files):
        size = size_or_none(path)
        if size is None:
            continue
        total += size
        if delete:
            os.unlink(path)
            dropped.append(Path(path))
            report.files_dropped.append(Path(path))
            report.sizes_of_files_dropped[Path(path)] = size
    root = distribution.root
    for folder in sorted({os.path.dirname(os.fspath(path)) for path in dropped}, key=len, reverse=True):
        while folder != root and folder.startswith(root + os.sep) and is_empty_folder(folder):
            os.rmdir(folder)
            report.folders_dropped.append(Path(folder))
            folder = os.path.dirname(folder)
    return total


def is_empty_folder(folder):
    try:
        with os.scandir(folder) as entries:
            return next(entries, None) is None
    except OSError:
        return False


def rewrite_record(distribution, changed):
    """Write the distribution's RECORD anew when the files that remain differ from it;
    whether it was written. `changed` holds the files the run rewrote."""
    root = distribution.root
    entries = []
    for entry in distribution.record.entries:
        path = distribution.listed.get(entry.path)
        if path is None:
            entries.append(entry)  # outside the tree: as it was
        elif not os.path.isfile(path):
            cache = cache_left_in_place(distribution, entry.path, path)
            if cache is not None:
                entries.append(RecordEntry(entry.path, *hash_and_size(cache)))
            continue
        elif is_unhashed(entry.path):
            entries.append(RecordEntry(entry.path))
        else:
            hash_text, size_text = current_hash(path, distribution, changed)
            entries.append(RecordEntry(entry.path, hash_text, size_text))
    for path in distribution.unlisted:
        if os.path.isfile(path):
            hash_text, size_text = hash_and_size(path)
            entries.append(RecordEntry(os.path.relpath(path, root).replace(os.sep, "/"), hash_text, size_text))
    new_record = RecordText(entries, distribution.record.line_ending)
    if entries == distribution.record.entries:
        return False
    write_beside(distribution.record_path, format_record(new_record))
    distribution.record = new_record
    return True


def cache_left_in_place(distribution, record_path, path):
    """The file of a bytecode cache's row that stays in the input of an in-place run, or
    None: not when the folder of the cache's modules is gone from the shaken tree (the
    run removes it from the input, cache and all)."""
    parts = record_path.split("/")
    if distribution.caches_root is None or len(parts) < 2 or parts[-2] != CACHE_FOLDER:
        return None
    if not os.path.isdir(os.path.dirname(os.path.dirname(path))):
        return None
    path = os.path.join(distribution.caches_root, *record_path.split("/"))
    return path if os.path.isfile(path) else None


def current_hash(path, distribution, changed):
    known = distribution.verified.get(path)
    if known is not None and path not in changed:
        return known
    return hash_and_size(path)


def write_beside(path, text):
    """Replace the file at `path` by `text` through a temporary file beside it, keeping its mode."""
    folder = os.path.dirname(path)
    mode = os.stat(path).st_mode & 0o7777
    descriptor, temporary = tempfile.mkstemp(dir=folder, prefix=".vorn-record-")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8", errors="surrogateescape", newline="") as file:
            file.write(text)
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def measure_after(distribution):
    files = size = 0
    for record_path, path in distribution.listed.items():
        if is_unhashed(record_path) or CACHE_FOLDER in record_path.split("/"):
            continue
        found = size_or_none(path)
        if found is not None:
            files += 1
            size += found
    for path in [*distribution.unlisted, *distribution.scripts]:
        found = size_or_none(path)
        if found is not None:
            files += 1
            size += found
    return files, size
