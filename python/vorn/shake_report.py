"""The report of a run (`ShakeReport`), filled in as the run goes, and what it says of
each file shaken and each computed import left unresolved."""

import os
from pathlib import Path


class FileChange:
    """What removing did to one file (`bytes_after` is 0 for a deleted file)."""

    __slots__ = ("bytes_before", "bytes_after", "statements_removed", "regenerated")

    def __init__(self, bytes_before, bytes_after, statements_removed, regenerated=False):
        self.bytes_before: int = bytes_before
        self.bytes_after: int = bytes_after
        self.statements_removed: int = statements_removed
        # Printed from its tree although the layout was to be preserved: its text had a
        # shape that cutting could not keep valid.
        self.regenerated: bool = regenerated


class UnresolvedImport(tuple):
    """A dynamic import whose module name has no literal package part: its path, line and
    the call as written, compared and sorted in that order."""

    __slots__ = ()

    def __new__(cls, path, line, expression):
        return super().__new__(cls, (path, line, expression))

    @property
    def path(self) -> Path:
        return self[0]

    @property
    def line(self) -> int:
        return self[1]

    @property
    def expression(self) -> str:
        return self[2]

    def __repr__(self):
        return f"UnresolvedImport(path={self.path!r}, line={self.line!r}, expression={self.expression!r})"


class ShakeReport:
    """What a run did, filled in as it goes."""

    def __init__(self, work_root, packages=()):
        self.work_root: Path = work_root
        self.packages: list[str] = list(packages)  # the packages shaken
        self.modules_collected = 0
        self.passes = 0
        self.statements_removed = 0
        self.files_rewritten: list[Path] = []
        self.files_unchanged: list[Path] = []  # shaken in the preserved layout with nothing removed
        self.files_deleted: list[Path] = []
        self.folders_removed: list[Path] = []
        self.bytes_before = 0  # of the files shaken
        self.bytes_after = 0
        # Their code bytes: the bytes of their tokens, without comments, layout and docstrings.
        self.code_bytes_before = 0
        self.code_bytes_after = 0
        self.files_not_reached: list[Path] = []
        # The size of each of files_not_reached, in its order (None for one gone), taken
        # before any is dropped; empty until drop_unreached_modules measures them.
        self.sizes_not_reached: list = []
        self.files_with_several_names: list[Path] = []
        self.entry_files: list[Path] = []  # of the package, left as they are
        self.file_changes: dict[Path, FileChange] = {}  # of the files shaken
        self.unresolved_imports: list = []  # items have .path, .line and .expression
        self.seconds: dict[str, float] = {}  # by phase: copy, collect, count, remove
        # Modules that computed imports or strings may load, counted whole and left as they are.
        self.files_kept_whole: list[Path] = []
        self.string_modules_added = 0  # modules that strings name, collected and kept whole for it
        self.traced_modules: list[str] = []
        # With --trace and --drop-unreached: path to name of each module that only computed
        # imports or strings reach and that the trace did not import (`vorn.reach`).
        self.candidates_not_traced: dict[Path, str] = {}
        self.files_dropped: list[Path] = []  # with drop_unreached
        self.sizes_of_files_dropped: dict[Path, int] = {}  # taken before deleting them
        self.folders_dropped: list[Path] = []
        self.bytes_dropped = 0
        self.bytes_not_reached = 0  # what drop_unreached deletes, or would delete
        self.files_changed: list[Path] = []  # in place: the files of the input replaced or deleted
        self.strip = None  # a `vorn.strip_options.StripPlan`: what --strip asked for and what stayed for a read
        self.recovered: list[str] = []  # what the run did first to finish or undo a killed run
        # (option, name) for each name given by --keep, --safe-decorator or --alias that
        # names nothing the run finds.
        self.warnings: list[tuple[str, str]] = []
        self.package_selection = "given"  # how they were chosen (`vorn.package_selection`)
        self.distributions: list = []  # a `DistributionChange` for each *.dist-info of the tree
        self.metadata_rewritten: list[Path] = []  # RECORD and entry_points.txt files

    @property
    def package(self) -> str:
        return ", ".join(self.packages)


def move_report(report, old_root, new_root):
    """Make the paths of `report` under `old_root` name the same files under `new_root`."""
    # Compared as text: a report lists every file of the package, and pathlib's own
    # comparisons cost more than the rest of this put together.
    old_text = str(old_root)
    old_prefix = old_text.rstrip(os.sep) + os.sep
    new_prefix = str(new_root).rstrip(os.sep) + os.sep

    def moved(value):
        if isinstance(value, Path):
            text = str(value)
            if text == old_text:
                return Path(new_root)
            return Path(new_prefix + text[len(old_prefix) :]) if text.startswith(old_prefix) else value
        if isinstance(value, list):
            return [moved(item) for item in value]
        if isinstance(value, dict):
            return {moved(key): item for key, item in value.items()}
        if isinstance(value, UnresolvedImport):
            return UnresolvedImport(moved(value.path), value.line, value.expression)
        return value

    for name, value in vars(report).items():
        setattr(report, name, moved(value))
