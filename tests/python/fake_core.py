"""Stand-ins for the core's three classes, for testing the driver's plumbing.

They work on a toy language written in comments, so that a test can say exactly
what a module imports, uses and defines:

    import pkg.mod / from pkg.mod import x   followed like imports
    # uses NAME                              counts NAME when the module is referenced
    # when A uses B                          counts B when A already has a count
    def NAME                                 a definition the remover drops when
                                             module.NAME has no count
    @syntax-error                            anywhere: the core's fatal error
    @count-error                             the same, in the counter only
"""

import importlib
import re
from pathlib import Path

IMPORT = re.compile(r"^\s*(?:import|from)\s+([\w.]+)", re.MULTILINE)
USES = re.compile(r"^# uses (\S+)$")
WHEN_USES = re.compile(r"^# when (\S+) uses (\S+)$")
DEF = re.compile(r"^def (\w+)")


class FatalError(BaseException):
    """Like the core's: a BaseException carrying the text, and what failed as attributes."""

    kind = "internal"
    path = module = line = column = end_line = end_column = size = message = None

    def __init__(self, text, **facts):
        super().__init__(text)
        self.message = text
        for name, value in facts.items():
            setattr(self, name, value)


FatalError.__module__ = "_vorn_rs"


def read_module(path):
    text = Path(path).read_text()
    if "@syntax-error" in text:
        start = len(text[: text.index("@syntax-error")].encode())
        before = text[: text.index("@syntax-error")].split("\n")
        line, column = len(before), len(before[-1]) + 1
        raise FatalError(
            "unexpected error where success was required: "
            f'ParseError {{ kind: SyntaxError, message: "invalid syntax", range: {start}..{start + 1} }}',
            kind="SyntaxError", path=Path(path), line=line, column=column, end_line=line, end_column=column + 1,
            message="invalid syntax",
        )
    return text


class FileCollector:
    def __init__(self, package, import_aliases):
        self.package = package
        self.import_aliases = dict(import_aliases)
        self.collected_files = {}
        self.collect_string_modules = False
        self.skip_unrun_branches = False
        self.defer_function_bodies = False
        self.computed_import_files = frozenset()
        self.string_module_files = frozenset()
        self.unresolved_imports = []
        self.unfound_modules = frozenset()
        self.extension_twin_files = frozenset()
        self.extension_modules_named = frozenset()
        self.extension_strings = frozenset()
        self.opaque_extension_files = frozenset()
        self.candidates_not_traced = frozenset()
        self.collection_order = []
        self.asked = []

    @property
    def collected_modules(self):
        return {key: text is not None for key, text in self.collected_files.items()}

    def _follow_functions_in_use(self, functions):
        pass  # every import is followed as it is met

    def _process_module(self, module_spec):
        if module_spec.split(".")[0] in ("os", "sys", "json"):
            return
        self.asked.append(module_spec)
        found = importlib.import_module("vorn.common.module_spec").find_module_path(module_spec)
        if found is None or found.origin is None:
            return
        key = (found.name, Path(found.origin))
        if key in self.collected_files:
            return
        self.collection_order.append(found.name)
        if not found.origin.endswith(".py"):
            self.collected_files[key] = None
            return
        self.collected_files[key] = Path(found.origin).read_text()
        read_module(found.origin)
        for imported in IMPORT.findall(self.collected_files[key]):
            self._process_module(imported)


class ReferencesCounter:
    def __init__(self, references_counts, import_aliases, safe_decorators):
        self.references_counts = dict(references_counts)
        self.import_aliases = dict(import_aliases)
        self.safe_decorators = set(safe_decorators)
        self.new_references_count = 0
        self.most_walks_per_visit = 1
        self.partial_revisits = False
        self.unfound_modules = frozenset()
        self.attributes_of_every_module = frozenset()
        self.notes_functions_in_use = False
        self._referenced_at_last_take = {name for name, count in self.references_counts.items() if count}
        self.visited = []
        self.visited_whole = []

    def take_functions_in_use(self):
        return []

    @property
    def referenced_names_count(self):
        return sum(1 for count in self.references_counts.values() if count)

    def visit_whole_module(self, module_spec, source_path):
        self.visit_module(module_spec, source_path, whole=True)

    def take_modules_to_revisit(self):
        """Every module visited, until a pass leaves the referenced names as they were:
        the plain passes, with nothing known of what a visit read."""
        referenced = {name for name, count in self.references_counts.items() if count}
        changed = referenced != self._referenced_at_last_take
        self._referenced_at_last_take = referenced
        return sorted({name for name, _ in self.visited}) if changed else []

    def reset_counter(self):
        self.new_references_count = 0

    def read_ahead(self, source_paths):
        list(source_paths)

    def read_ahead_modules(self, modules):
        list(modules)

    def visit_module(self, module_spec, source_path, whole=False):
        text = read_module(source_path)
        if "@count-error" in text:
            raise FatalError("cannot count here")
        self.visited.append((module_spec, source_path))
        if whole:
            self.visited_whole.append((module_spec, source_path))
        referenced = whole or any(name.startswith(module_spec) and count for name, count in self.references_counts.items())
        for line in text.splitlines():
            if match := DEF.match(line):
                if whole:
                    self.increase(f"{module_spec}.{match[1]}")
                else:
                    self.make_known(f"{module_spec}.{match[1]}")
            elif (match := USES.match(line)) and referenced:
                self.increase(match[1])
            elif match := WHEN_USES.match(line):
                user, used = match.groups()
                self.make_known(used)
                if self.references_counts.get(user):
                    self.increase(used)

    def make_known(self, name):
        if name not in self.references_counts:
            self.references_counts[name] = 0
            self.new_references_count += 1

    def increase(self, name):
        if name not in self.references_counts:
            self.new_references_count += 1
        self.references_counts[name] = self.references_counts.get(name, 0) + 1
        if name in self.import_aliases:
            self.increase(self.import_aliases[name])


class NodesRemover:
    def __init__(self, references_counts, known_modules, *, layout="regenerate", keep_line_numbers=False):
        self.references_counts = dict(references_counts)
        self.known_modules = set(known_modules)
        self.layout, self.keep_line_numbers = layout, keep_line_numbers
        self.statements_removed = 0
        self.code_bytes_before = self.code_bytes_after = self.modules_unchanged = 0
        self.modules_regenerated = []
        self.processed = []

    @classmethod
    def from_counter(cls, counter, known_modules, *, layout="regenerate", keep_line_numbers=False):
        return cls(counter.references_counts, known_modules, layout=layout, keep_line_numbers=keep_line_numbers)

    def read_ahead(self, source_paths):
        list(source_paths)

    def read_ahead_modules(self, modules):
        list(modules)

    def process_module(self, module_spec, source_path):
        path = Path(source_path)
        text = read_module(path)
        self.processed.append((module_spec, path))
        kept = []
        for line in text.splitlines(keepends=True):
            match = DEF.match(line)
            if match and not self.references_counts.get(f"{module_spec}.{match[1]}"):
                self.statements_removed += 1
            elif line.strip():
                kept.append(line)
        if kept:
            path.write_text("".join(kept))
        else:
            path.unlink()
            if not any(path.parent.iterdir()):
                path.parent.rmdir()


class FakeCore:
    """The module object: the classes, and the last instance of each for inspection."""

    def __init__(self):
        self.collector = self.counter = self.remover = None
        core = self

        class Collector(FileCollector):
            def __init__(self, *args):
                super().__init__(*args)
                core.collector = self

        class Counter(ReferencesCounter):
            def __init__(self, *args):
                super().__init__(*args)
                core.counter = self

        class Remover(NodesRemover):
            def __init__(self, *args, **layout):
                super().__init__(*args, **layout)
                core.remover = self

        self.FileCollector, self.ReferencesCounter, self.NodesRemover = Collector, Counter, Remover
