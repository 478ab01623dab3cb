"""--strip: what goes from the shaken modules beyond the code nothing references.

Docstrings, comments, blank lines and annotations, any of them (``all`` for the four).
Docstrings and annotations stay, in every module, when code in use may read them: the
counter notes the first read it meets of each (``__doc__``, ``help``, ``inspect.getdoc``,
``pydoc``, ``doctest``; ``__annotations__``, ``typing.get_type_hints``,
``inspect.signature``, ``functools.singledispatch``, ...), and the report says which read
kept them. Code in use that reads its own line numbers (``f_lineno``,
``traceback.extract_stack``, ...) keeps every line where it was: what is stripped then
leaves empty lines, as with --keep-line-numbers.
"""

from pathlib import Path

PARTS = ("docstrings", "comments", "blank-lines", "annotations")
# The parts that code can read while it runs.
READABLE_PARTS = ("docstrings", "annotations")
# What the counter notes besides: code that reads line numbers.
LINE_NUMBERS = "line-numbers"


def parse_strip(text):
    """The parts a --strip value names, in PARTS order: a comma-separated subset of PARTS,
    or "all". ValueError for anything else."""
    names = [name.strip() for name in text.split(",") if name.strip()]
    if names == ["all"]:
        return PARTS
    unknown = [name for name in names if name not in PARTS]
    if unknown or not names:
        raise ValueError(
            f"--strip takes {', '.join(PARTS)} (comma-separated) or all, not {text!r}"
        )
    return tuple(part for part in PARTS if part in names)


class PartKept:
    """A part that --strip asked for and that stays: the name whose read keeps it, where."""

    __slots__ = ("part", "name", "path", "line")

    def __init__(self, part, name, path, line):
        self.part: str = part
        self.name: str = name
        self.path = path
        self.line: int = line


class StripPlan:
    """The parts to strip (`parts`, for the remover) and those kept for a read (`kept`)."""

    def __init__(self, requested, counter, root):
        """`root`: the tree shaken, which the paths of `kept` are relative to."""
        reads = counter.stripped_part_reads if requested else {}
        self.requested: tuple = tuple(requested)
        self.kept: list[PartKept] = []
        for part in READABLE_PARTS:
            if part in self.requested and part in reads:
                name, path, offset = reads[part]
                self.kept.append(PartKept(part, name, relative_path(path, root), line_of(path, offset)))
        kept_parts = {kept.part for kept in self.kept}
        self.parts: frozenset = frozenset(part for part in self.requested if part not in kept_parts)
        # Whatever goes then leaves its lines.
        self.keeping_lines: bool = bool(self.parts) and LINE_NUMBERS in reads
        if self.keeping_lines:
            name, path, offset = reads[LINE_NUMBERS]
            self.kept.append(PartKept(LINE_NUMBERS, name, relative_path(path, root), line_of(path, offset)))

    def remover_arguments(self):
        """The NodesRemover keywords that strip as planned: none when nothing is stripped."""
        if not self.parts:
            return {}
        return {"strip": self.parts, "strip_keeping_lines": self.keeping_lines}


def relative_path(path, root):
    """`path` below `root`, with / between parts, or as it is when not below."""
    try:
        return Path(path).relative_to(root).as_posix()
    except ValueError:
        return str(path)


def line_of(path, offset):
    """The line (from 1) of the byte `offset` of the file's UTF-8 text; 0 if unreadable."""
    try:
        with open(path, "rb") as source:
            return source.read(offset).count(b"\n") + 1
    except OSError:
        return 0


def strip_document(plan):
    """The report's "strip" member for a StripPlan (None when nothing was asked)."""
    if plan is None or not plan.requested:
        return None
    return {
        "requested": list(plan.requested),
        "stripped": [part for part in PARTS if part in plan.parts],
        "kept": [
            {"part": kept.part, "name": kept.name, "path": kept.path, "line": kept.line}
            for kept in plan.kept
        ],
    }


def kept_lines(strip):
    """The report's lines for its "strip" member: one per part kept, and why."""
    if not strip:
        return []
    return [
        f"{kept['part'].replace('-', ' ')} kept: {kept['name']} read in {kept['path']}:{kept['line']}"
        for kept in strip["kept"]
    ]
