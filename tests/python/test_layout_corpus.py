"""Both layouts over real code: the standard library and the test packages (one module in
five also with CRLF line endings), each module shaken by a fixed random set of counts, once regenerated, once preserved and once preserved
with its line numbers. The three keep exactly the same statements (CPython's trees match,
but for the order of the names of a `from` import, which regenerating groups by module);
every preserved text compiles where the regenerated one does, and parses on each older Python
that parsed the module; and with line
numbers kept, every kept statement starts on its original line.
"""

import ast
import concurrent.futures
import json
import random
import re
import shutil
import subprocess
import warnings

import python_corpus
from _vorn_rs import NodesRemover
from test_regen_compat import INTERPRETERS, version_text
from test_regen_oracle import CORPUS_PACKAGES

SEED = 35
LAYOUTS = {"regenerate": {}, "preserve": {}, "lines": {"keep_line_numbers": True}}
SHOWN_FAILURES = 30
LINE_BREAK = re.compile(rb"\r\n|\r|\n")


def module_spec(relative):
    parts = list(relative.with_suffix("").parts)
    if parts[-1] == "__init__":
        parts.pop()
    return ".".join(["corpus", *parts])


def judged_names(tree, spec, is_package):
    """The full names a remover judges the statements of `tree` by: definitions and
    assignments at every depth of definitions, and imported names."""
    package = spec if is_package else spec.rpartition(".")[0]
    names = []

    def visit(body, scope):
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                names.append(f"{scope}.{node.name}")
                visit(node.body, f"{scope}.{node.name}")
            elif isinstance(node, (ast.Assign, ast.AnnAssign, ast.AugAssign)):
                targets = node.targets if isinstance(node, ast.Assign) else [node.target]
                names.extend(f"{scope}.{target.id}" for target in targets if isinstance(target, ast.Name))
            elif isinstance(node, ast.Import):
                names.extend(alias.name for alias in node.names)
            elif isinstance(node, ast.ImportFrom):
                base = node.module or ""
                if node.level:
                    parent = package.split(".")[: len(package.split(".")) - node.level + 1]
                    base = ".".join(part for part in [*parent, node.module] if part)
                names.extend(f"{base}.{alias.name}" for alias in node.names)

    visit(tree.body, spec)
    return names


def corpus_modules(tmp_path):
    """(spec, original, {layout: copy}, counts) of every module of the corpus that CPython parses."""
    modules = []
    for root_name, files in python_corpus.corpus_files_by_root(CORPUS_PACKAGES):
        root = python_corpus.corpus_roots([] if root_name == python_corpus.STDLIB else [root_name])[-1][1]
        for index, path in enumerate(files):
            data = path.read_bytes()
            tree = python_corpus.cpython_tree(data)
            if tree is None:
                continue
            relative = path.relative_to(root)
            spec = module_spec(relative)
            names = judged_names(tree, spec, path.name == "__init__.py")
            chooser = random.Random(f"{SEED}:{root_name}:{relative}")
            counts = {spec: 1, **{name: 1 for name in names if chooser.random() < 0.5}}
            variants = [(path, data, f"{index}")]
            # One module in five also with CRLF line endings, from a copy as the original.
            if index % 5 == 0 and b"\r" not in data:
                crlf = tmp_path / "crlf" / root_name / f"{index}.py"
                crlf.parent.mkdir(parents=True, exist_ok=True)
                crlf.write_bytes(data.replace(b"\n", b"\r\n"))
                variants.append((crlf, crlf.read_bytes(), f"{index}-crlf"))
            for original, variant_data, name in variants:
                copies = {}
                for layout in LAYOUTS:
                    copy = tmp_path / layout / root_name / f"{name}.py"
                    copy.parent.mkdir(parents=True, exist_ok=True)
                    copy.write_bytes(variant_data)
                    copies[layout] = copy
                modules.append((spec, original, copies, counts))
    return modules


def shake_each(modules):
    """Shakes every copy; the names of the modules preserving fell back on regenerating,
    and {original: {layout: (code bytes before, after)}}."""
    regenerated, code_bytes = [], {}
    for spec, original, copies, counts in modules:
        measured = code_bytes[original] = {}
        for layout, options in LAYOUTS.items():
            remover = NodesRemover(counts, set(), layout="regenerate" if layout == "regenerate" else "preserve",
                                   **options)
            try:
                remover.process_module(spec, copies[layout])
            except Exception:  # noqa: BLE001 - not parsed by us: the parser's oracle says whether it should be
                break
            regenerated += remover.modules_regenerated
            measured[layout] = (remover.code_bytes_before, remover.code_bytes_after)
    return regenerated, code_bytes


# Run by each older interpreter: lines "original<TAB>shaken" on stdin; parses each
# original and, when that works, the shaken text (random counts may leave a shaken module
# that parses but does not compile, in either layout: a `nonlocal` whose binding went);
# prints what failed as JSON.
PARSE_BOTH = r"""
import ast, json, sys, warnings
warnings.simplefilter("ignore")
failures = []
for line in sys.stdin:
    original, shaken = line.rstrip("\n").split("\t")
    try:
        with open(original, "rb") as file:
            compile(file.read(), original, "exec", ast.PyCF_ONLY_AST, dont_inherit=True)
    except Exception:
        continue
    try:
        with open(shaken, "rb") as file:
            compile(file.read(), original, "exec", ast.PyCF_ONLY_AST, dont_inherit=True)
    except Exception as error:
        failures.append("%s: %s: %s" % (shaken, type(error).__name__, error))
print(json.dumps(failures))
"""


def parse_failures_with(python, pairs):
    stdin = "".join(f"{original}\t{shaken}\n" for original, shaken in pairs)
    result = subprocess.run([str(python), "-I", "-c", PARSE_BOTH], input=stdin.encode(), capture_output=True,
                            timeout=600)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return json.loads(result.stdout)


def compiles(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            compile(open(path, "rb").read(), str(path), "exec", dont_inherit=True)
        except SyntaxError:
            return False
    return True


def sorted_from_names(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom):
            node.names.sort(key=lambda alias: (alias.name, alias.asname or ""))
    return tree


def parsed(data):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return ast.parse(data)


def statement_starts(tree):
    """(line, kind, name of a definition) of every statement but `pass`, which a body left
    empty may gain."""
    return {(node.lineno, type(node).__name__, node.name if isinstance(getattr(node, "name", None), str) else None)
            for node in ast.walk(tree) if isinstance(node, ast.stmt) and not isinstance(node, ast.Pass)}


def test_both_layouts_keep_the_same_statements(tmp_path, capsys):
    modules = corpus_modules(tmp_path)
    regenerated, code_bytes = shake_each(modules)
    failures, pairs, shaken = [], [], 0
    for spec, original, copies, _ in modules:
        texts = {layout: copy.read_bytes() for layout, copy in copies.items()}
        original_data = original.read_bytes()
        if texts["regenerate"] == original_data and texts["preserve"] == original_data:
            continue  # not processed, or nothing removed
        shaken += 1
        try:
            trees = {layout: parsed(text) for layout, text in texts.items()}
        except SyntaxError as error:
            failures.append(f"{original}: does not parse after shaking: {error}")
            continue
        dumps = {layout: ast.dump(sorted_from_names(parsed(text))) for layout, text in texts.items()}
        if len(set(code_bytes[original].values())) != 1:
            failures.append(f"{original}: the layouts measure different code bytes: {code_bytes[original]}")
        if not dumps["regenerate"] == dumps["preserve"] == dumps["lines"]:
            failures.append(f"{original}: the layouts keep different statements")
        if texts["lines"] and len(LINE_BREAK.findall(texts["lines"])) != len(LINE_BREAK.findall(original_data)):
            failures.append(f"{original}: keeping line numbers changed the number of lines")
        moved = statement_starts(trees["lines"]) - statement_starts(parsed(original_data))
        if moved:
            failures.append(f"{original}: statements off their original lines: {sorted(moved)[:3]}")
        pairs += [(str(original), str(copies["preserve"])), (str(original), str(copies["lines"]))]
    assert shaken > 1000
    with capsys.disabled():
        print(f"\nlayouts: {shaken} modules shaken three ways; {len(regenerated)} preserved by regenerating")
    assert not failures, f"{len(failures)} failures:\n" + "\n".join(failures[:SHOWN_FAILURES])
    assert regenerated == []

    # Each preserved text compiles here wherever the regenerated one does, and parses on
    # each older Python that parsed its module.
    for original, copy in pairs:
        regenerated = copy.replace("/preserve/", "/regenerate/").replace("/lines/", "/regenerate/")
        if compiles(regenerated) and not compiles(copy):
            failures.append(f"{copy} (from {original}) does not compile")
    with concurrent.futures.ThreadPoolExecutor(max(1, len(INTERPRETERS))) as pool:
        verdicts = pool.map(lambda item: parse_failures_with(item[1], pairs), INTERPRETERS)
        for (version, _), verdict in zip(INTERPRETERS, verdicts):
            failures += [f"Python {version_text(version)}: {failure}" for failure in verdict]
    assert not failures, f"{len(failures)} failures:\n" + "\n".join(failures[:SHOWN_FAILURES])
