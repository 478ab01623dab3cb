# Typing stub of the core module, installed beside it. tests/python/test_stub.py
# checks it against the built module: the same classes, methods, parameters and
# attributes.

import os
from pathlib import Path
from typing import Literal

__all__ = ["FileCollector", "ReferencesCounter", "NodesRemover"]

_StrPath = str | os.PathLike[str]

# A failure that abandons an operation raises _vorn_rs.FatalError, a direct subclass of
# BaseException that the module does not hold as an attribute (so it is not declared
# here). str(error) is the core's own text, for its developers. The attributes say what
# failed, None where they do not apply:
#   kind: str          "SyntaxError", "IndentationError" or "TabError" (source that does
#                      not parse or decode), "module_too_large", "lookup_failed" (the host
#                      callback raised), "import_error" (a relative import above the
#                      top-level package), "internal" (anything else)
#   path: Path | None  the file (the parse kinds, "module_too_large")
#   module: str | None the module looked up ("lookup_failed")
#   line, column, end_line, end_column: int | None
#                      where a parse error lies, as compile() counts: lines from 1,
#                      columns in characters from 1
#   size: int | None   the bytes of source of the module ("module_too_large")
#   message: str       the parse error's message; for the kinds that a Python exception
#                      stopped, "ImportError: ..." ("" when its argument is not one str);
#                      else the text

# Collects the source files reached through imports from the modules it is given.
class FileCollector:

    def __init__(self, package: str, import_aliases: dict[str, str]) -> None: ...
    def _process_module(self, module_spec: str) -> None: ...
    # Follows the imports set apart (defer_function_bodies) of each function named by
    # (module, file, offset of its `def`), once each.
    def _follow_functions_in_use(self, functions: list[tuple[str, _StrPath, int]]) -> None: ...
    package: str
    # (module name, file) -> the file's text, or None for a file that is not Python source.
    collected_files: dict[tuple[str, Path], str | None]
    # The keys of collected_files, each True when its file was read as source (its text is
    # not None): the listing without the texts, cheap to read.
    @property
    def collected_modules(self) -> dict[tuple[str, Path], bool]: ...
    # Whether a string literal naming a module of `package` ("pkg.mod", "pkg.sub." for
    # every module below pkg.sub, ".mod" beside a computed import given a package) collects it.
    collect_string_modules: bool
    skip_unrun_branches: bool
    # Where the program is to run: "3.11" and a value of sys.platform, each "" for every one.
    target_python: str
    target_platform: str
    defer_function_bodies: bool
    # Whether a lookup that raises stops _process_module with a FatalError naming the module,
    # instead of printing a line on standard output and counting as a module without a file.
    stop_on_failed_lookup: bool
    # The most bytes of source one module may hold: _process_module stops with a FatalError
    # "module too large: N bytes, more than LIMIT: PATH" before parsing a larger one.
    max_module_bytes: int
    # Whether a module of `package` that only computed imports or strings reach is walked
    # only when traced_modules names it; those left out are candidates_not_traced.
    bound_candidates_by_trace: bool
    traced_modules: frozenset[str]
    @property
    def candidates_not_traced(self) -> frozenset[tuple[str, Path]]: ...
    # The keys of collected_files collected below the literal package part of a computed import.
    @property
    def computed_import_files(self) -> frozenset[tuple[str, Path]]: ...
    # The keys of collected_files that string literals named.
    @property
    def string_module_files(self) -> frozenset[tuple[str, Path]]: ...
    # Computed imports with no literal package part: (file, line, the call as written).
    @property
    def unresolved_imports(self) -> list[tuple[Path, int, str]]: ...
    # What import statements import that the host does not find (namespace packages too).
    @property
    def unfound_modules(self) -> frozenset[str]: ...
    # The Python twins of extension modules, walked as the modules.
    @property
    def extension_twin_files(self) -> frozenset[tuple[str, Path]]: ...
    # From the binaries of extension modules without a twin: dotted names below the
    # package (and their prefixes tried as modules), and identifiers.
    @property
    def extension_modules_named(self) -> frozenset[str]: ...
    @property
    def extension_strings(self) -> frozenset[str]: ...
    # Extension modules without a twin whose binaries keep their strings packed.
    @property
    def opaque_extension_files(self) -> frozenset[tuple[str, Path]]: ...
    # The names of the modules that _process_module collected, in the order it reached
    # them: each before the modules it imports, but for cycles.
    @property
    def collection_order(self) -> list[str]: ...

# Counts the references to the names of the modules it visits, pass after pass.
class ReferencesCounter:

    def __init__(
        self, references_counts: dict[str, int], import_aliases: dict[str, str], safe_decorators: set[str] | frozenset[str]
    ) -> None: ...
    def visit_module(self, module_spec: str, source_path: _StrPath) -> None: ...
    def visit_whole_module(self, module_spec: str, source_path: _StrPath) -> None: ...
    # Reads and parses these files on a second thread; visits in the same order find them parsed.
    def read_ahead(self, source_paths: list[_StrPath]) -> None: ...
    # The same for (module_spec, source_path) pairs, finding the modules' fully qualified names there too.
    def read_ahead_modules(self, modules: list[tuple[str, _StrPath]]) -> None: ...
    def reset_counter(self) -> None: ...
    # The modules visited so far whose last visit read something that has changed since.
    def take_modules_to_revisit(self) -> list[str]: ...
    references_counts: dict[str, int]
    new_references_count: int
    # How many times one visit may walk its module while its own walk changed what it read.
    most_walks_per_visit: int
    # Whether a visit of a module visited before, from the same source, walks only the
    # top-level statements whose reads have changed since their last walk: the referenced
    # and known names end the same, the counts lower. False at construction.
    partial_revisits: bool
    # Modules whose import fails: importing one is an effect. Assigning adds to them.
    unfound_modules: frozenset[str]
    # Attributes that count as the top-level name of that name in every module: read on
    # objects that resolve to nothing, or held by extension modules. Assigning adds to them.
    attributes_of_every_module: frozenset[str]
    @property
    def referenced_names_count(self) -> int: ...
    # The first read noted in code in use of docstrings, annotations and the running code's
    # line numbers: {"docstrings" | "annotations" | "line-numbers": (name read, file, offset)}.
    @property
    def stripped_part_reads(self) -> dict[str, tuple[str, Path, int]]: ...
    # With notes_functions_in_use, the functions whose bodies counted, as (module, file,
    # offset of its `def`), noted since the last call, each once, in the order found.
    notes_functions_in_use: bool
    def take_functions_in_use(self) -> list[tuple[str, str, int]]: ...
    # With notes_kept_reasons, each name whose count the counter raised from 0 has its first
    # reference noted: (module, file, line, rule, enclosing definition), module, file and
    # line None when no module's code made it, the enclosing definition None at module level.
    notes_kept_reasons: bool
    def kept_reasons(self) -> dict[str, tuple[str | None, str | None, int | None, str, str | None]]: ...
    def reason_kept(self, name: str) -> tuple[str | None, str | None, int | None, str, str | None] | None: ...
    # Where the program is to run: "3.11" and a value of sys.platform, each "" for every one.
    target_python: str
    target_platform: str

# Rewrites modules without the definitions and imports whose names have no count.
class NodesRemover:

    # layout "regenerate" prints each changed module again from its tree; "preserve" cuts the
    # removed statements and import names out of the text and keeps every other byte, and with
    # keep_line_numbers leaves an empty line for each line it cuts. strip names what else goes from
    # every module written ("docstrings", "comments", "blank-lines", "annotations"), where nothing can
    # read it; with strip_keeping_lines, what it strips leaves empty lines too.
    def __init__(
        self,
        references_counts: dict[str, int],
        known_modules: set[str] | frozenset[str],
        *,
        layout: Literal["preserve", "regenerate"] = "regenerate",
        keep_line_numbers: bool = False,
        strip: set[str] | frozenset[str] | None = None,
        strip_keeping_lines: bool = False,
    ) -> None: ...
    # The same remover as NodesRemover(counter.references_counts, known_modules, ...).
    @classmethod
    def from_counter(
        cls,
        counter: ReferencesCounter,
        known_modules: set[str] | frozenset[str],
        *,
        layout: Literal["preserve", "regenerate"] = "regenerate",
        keep_line_numbers: bool = False,
        strip: set[str] | frozenset[str] | None = None,
        strip_keeping_lines: bool = False,
    ) -> NodesRemover: ...
    def process_module(self, module_spec: str, source_path: _StrPath) -> None: ...
    def strip_module(self, module_spec: str, source_path: _StrPath) -> bool: ...
    # Reads and parses these files on worker threads; processing them in the same order finds them parsed.
    def read_ahead(self, source_paths: list[_StrPath]) -> None: ...
    # The same for (module_spec, source_path) pairs, which the workers also rewrite; processing them in
    # the same order only writes each file. A counter it reads from cannot be changed until all were
    # processed (or another module was).
    def read_ahead_modules(self, modules: list[tuple[str, _StrPath]]) -> None: ...
    @property
    def statements_removed(self) -> int: ...
    # With layout "preserve", the modules printed from their tree all the same, as their text had a
    # shape that cutting could not keep valid; in the order processed.
    @property
    def modules_regenerated(self) -> list[str]: ...
    # How many modules were left byte for byte as they were (layout "preserve", nothing cut from them).
    @property
    def modules_unchanged(self) -> int: ...
    # The code bytes of the modules processed so far (their tokens without comments, layout and
    # docstrings), as read and as written.
    @property
    def code_bytes_before(self) -> int: ...
    @property
    def code_bytes_after(self) -> int: ...
