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
from pathlib import Path

from vorn import tree_walk
from vorn.distributions.entry_points import prune_entry_points
from vorn.distributions.environment import claim_unlisted_files, files_to_verify, find_distributions, verify_before_run
from vorn.tree_walk import CACHE_FOLDER
from vorn.distributions.files import drop_file, remove_emptied_folders, size_or_none, write_beside
from vorn.distributions.record import RecordEntry, RecordText, format_record, hash_and_size, hash_text, is_unhashed
from vorn.module_names import bound_names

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
        "files_before", "bytes_before", "files_after", "bytes_after", "warnings", "entry_points_dropped",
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
        self.entry_points_dropped: list[str] = []  # "group:name" of those that no longer load


def files_to_hash_in_copy(found):
    """{path relative to the root, as text: None} of the files of `found` (the
    distributions of a folder about to be copied) whose hashes `read_environment` takes:
    for `tree_copy.copy_tree` to hash as it copies them."""
    hashes = {}
    for distribution in found:
        prefix = distribution.root.rstrip(os.sep) + os.sep
        hashes.update((path[len(prefix) :], None) for _, path in files_to_verify(distribution))
    return hashes


def read_environment(root, caches_root=None, found=None, copied_hashes=None):
    """The distributions installed in `root`, each compared with its RECORD (call it
    before the run changes anything). `found` are those `find_distributions` read
    without their unlisted files in the folder `root` is a copy of (they are not read
    again), and `copied_hashes` what the copy filled into `files_to_hash_in_copy(found)`.
    `caches_root` is the folder whose bytecode caches stay where they are (the input of
    an in-place run, which the copy left them out of): rows of caches there stay listed."""
    if found is None:
        distributions = find_distributions(root)
    else:
        distributions = [distribution.moved_to(root) for distribution in found]
        claim_unlisted_files(distributions)
    prefix = os.fspath(root).rstrip(os.sep) + os.sep
    known = {
        prefix + relative: (hash_text(taken[0]), str(taken[1]))
        for relative, taken in (copied_hashes or {}).items()
        if taken is not None
    }
    for distribution in distributions:
        distribution.caches_root = None if caches_root is None else os.fspath(caches_root)
        verify_before_run(distribution, known)
    return distributions


def update_distributions(distributions, report, collected, may_drop, drop):
    """Rewrite the RECORDs of the distributions that stay, with the entry points that
    no longer load dropped, and, with `drop`, drop those that no file collected belongs
    to and that `may_drop(distribution)` lets go; returns the `DistributionChange` of
    each. `collected` maps the modules collected to their files (texts). Deleted files
    and folders join the report's dropped ones, the files written its
    `metadata_rewritten`."""
    collected_paths = set(collected.values())
    bound = {}

    def is_bound(path, attribute):
        if path not in bound:
            bound[path] = set(bound_names(path))
        return attribute in bound[path]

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
        if distribution.record is None:
            continue  # kept as it is
        change.entry_points_dropped = prune_entry_points(distribution, collected, is_bound, report)
        changed.update(os.fspath(path) for path in report.metadata_rewritten)
        if rewrite_record(distribution, changed):
            change.record = RECORD_REWRITTEN
            report.metadata_rewritten.append(Path(distribution.record_path))
    for change, distribution in zip(changes, distributions):
        if change.state != DROPPED:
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
    for path in sorted(files):
        size = drop_file(path, report) if delete else size_or_none(path)
        total += size or 0
    if delete:
        remove_emptied_folders(files, distribution.root, report)
    return total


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
