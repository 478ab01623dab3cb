"""Where the code that vorn keeps of a whole application goes, in code bytes (see
scripts/code_bytes.py): the kept modules that the program did not import at run time,
largest first; of the modules it did import, the kept functions and methods that the run
never called, by the rule that kept them (from a report written with --why-all) and by
module.

    python bench/kept_code.py SITE OUTPUT [--report REPORT.json] [--top N]

SITE is an application's folder as scripts/applications installs it (app.py inside),
OUTPUT a shake of it in the default layout, which keeps every kept line's number
(build/applications/NAME/out-all, out-all-trace).
"""

import argparse
import ast
import json
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "scripts"))

from application_acceptance import imported_modules, is_inside, run_program  # noqa: E402
from code_bytes import code_bytes, python_files, without_docstrings  # noqa: E402

# Records the first line of every code object called, in every thread, at exit.
CALLS = (
    "import atexit, json, sys, threading\n"
    "calls = set()\n"
    "def profile(frame, event, arg):\n"
    "    if event == 'call':\n"
    "        calls.add((frame.f_code.co_filename, frame.f_code.co_firstlineno))\n"
    "sys.setprofile(profile)\n"
    "threading.setprofile(profile)\n"
    "atexit.register(lambda: sys.__stderr__.write('\\nCALLS ' + json.dumps(sorted(calls)) + '\\n'))\n"
    "import app\n"
)


def called_lines(site):
    """{path relative to SITE: first lines of the code objects the program called}."""
    stderr = run_program(site, CALLS)[2]
    called = {}
    for path, line in json.loads(stderr.rsplit("CALLS ", 1)[1]):
        if is_inside(path, site):
            called.setdefault(os.path.relpath(path, site), set()).add(line)
    return called


def functions(tree, prefix):
    """(qualified name, first line, code bytes) of every function and method of `tree`,
    nested ones inside their own."""
    found = []

    def visit(body, names):
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                first = min([node.lineno, *(decorator.lineno for decorator in node.decorator_list)])
                found.append((".".join([*names, node.name]), first, len(ast.unparse(node).encode())))
            elif isinstance(node, ast.ClassDef):
                visit(node.body, [*names, node.name])

    visit(without_docstrings(tree).body, [prefix])
    return found


def module_name(path):
    parts = list(Path(path).with_suffix("").parts)
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site", type=Path)
    parser.add_argument("output", type=Path)
    parser.add_argument("--report", type=Path, help="the JSON report of the shake, written with --why-all")
    parser.add_argument("--top", type=int, default=10)
    arguments = parser.parse_args(argv)
    site, output = arguments.site.resolve(), arguments.output.resolve()
    imported = {os.path.relpath(path, site) for path in imported_modules(site) if is_inside(path, site)}
    kept = {str(path.relative_to(output)): code_bytes(path) for path in python_files(output)}
    not_imported = sorted(((size, path) for path, size in kept.items() if path not in imported), reverse=True)
    imported_before = sum(code_bytes(site / path) for path in imported if path.endswith(".py"))
    imported_after = sum(size for path, size in kept.items() if path in imported)
    print(f"kept {sum(kept.values()):,} code bytes in {len(kept)} files")
    print(f"  of modules imported at run time: {imported_before:,} before, {imported_after:,} kept")
    print(f"  of modules not imported: {sum(size for size, _ in not_imported):,} in {len(not_imported)} files; the largest:")
    for size, path in not_imported[:arguments.top]:
        print(f"    {size:>9,}  {path}")

    rules = {}
    if arguments.report:
        rules = {item["name"]: item["rule"] for item in json.loads(arguments.report.read_text()).get("kept", [])}
    called = called_lines(site)
    by_rule, by_module, total = {}, {}, 0
    for path in sorted(imported & set(kept)):
        tree = ast.parse((output / path).read_bytes())
        lines = called.get(path, set())
        for name, first, size in functions(tree, module_name(path)):
            if first in lines:
                continue
            total += size
            rule = rules.get(name, "?")
            by_rule[rule] = by_rule.get(rule, 0) + size
            by_module[path] = by_module.get(path, 0) + size
    print(f"  functions and methods kept in imported modules that the run never called: {total:,} code bytes")
    print("    by the rule that kept them:")
    for rule, size in sorted(by_rule.items(), key=lambda item: -item[1])[:arguments.top]:
        print(f"      {size:>9,}  {rule}")
    print("    by module:")
    for path, size in sorted(by_module.items(), key=lambda item: -item[1])[:arguments.top]:
        print(f"      {size:>9,}  {path}")


if __name__ == "__main__":
    main()
