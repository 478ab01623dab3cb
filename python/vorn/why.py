"""Why a name is kept: ``vorn shake ... --why NAME``, ``--why-all`` and ``vorn why``.

The counter notes, for each name whose count it raised from 0, the first reference that
did it: the module and line of the code that made it, that code's enclosing definition,
and the rule that counted it (`ReferencesCounter.kept_reasons`). The chain of a name
follows those references: the name is kept because of a reference in a definition,
which is kept because of a reference in another, and so on, until module-level code of
a module in use, a module kept whole, or a name the run itself gave a count (an entry
module, ``--keep``, an entry point).
"""

import ast
import linecache
import os
import sys
from contextlib import nullcontext

from vorn.errors import EXIT_BAD_INPUT, EXIT_OK, ShakeError
from vorn.option_names import names_something_known

# The rule of a reference from a module that stays as it is: nothing above it.
KEPT_WHOLE_RULE = "module kept whole"
# Rules that count wherever their module is visited, whatever uses it: the chain ends there.
RULES_ON_THEIR_OWN = {
    "unsafe decorator": "has a decorator not listed as safe (--safe-decorator)",
    "future import": "is a future import",
}
# How many links a chain shows at most; each name appears once in a chain anyway.
MOST_LINKS = 100


class CountingDone(Exception):
    """Stops a run once the counts are taken (``vorn why`` writes nothing)."""


def full_name(name):
    """`pkg.mod:func` as the counter names it, `pkg.mod.func`."""
    return name.replace(":", ".", 1) if ":" in name else name


class Seeds:
    """The names the run gave a count before counting, each with why."""

    def __init__(self, entries=(), traced=(), keep=(), entry_points=(), extension_names=()):
        self.why = {}
        for names, why in (
            (extension_names, "named by an extension module"),
            (traced, "imported by the --trace command"),
            (entry_points, "an entry point"),
            (keep, "kept by --keep"),
            (entries, "an entry module"),
        ):
            for name in names:
                self.why[name] = why

    def get(self, name):
        return self.why.get(name)


class WhyRequest:
    """The callback a run calls once counting is done (`ShakeOptions.on_counted`): it
    takes the chains of `names` and, with `every_name`, the first reason of every name
    kept, before the counts go. `stop` ends the run there (``vorn why``)."""

    def __init__(self, names=(), every_name=False, input_root=None, stop=False):
        self.names = [full_name(name) for name in names]
        self.every_name = every_name
        self.input_root = input_root
        self.stop = stop
        self.answers = []
        self.kept = None  # with every_name: the rows of the report's "kept" member

    def fill_document(self, document):
        """The report's "why" member (with names), its warnings for the names that name
        nothing, and its "kept" member (with every_name)."""
        if self.names:
            document["why"] = self.answers
            document["warnings"].extend(
                {"option": "--why", "name": item["name"]} for item in self.answers if item["state"] == "unknown"
            )
        if self.kept is not None:
            document["kept"] = self.kept

    def __call__(self, counter, work_root, seeds, modules_to_shake):
        relative = relative_paths(work_root)
        counts = counter.references_counts
        if self.names:
            source = source_reader(work_root, self.input_root)
            for name in self.names:
                self.answers.append(answer(name, counts, counter.reason_kept, seeds, relative, source))
        if self.every_name:
            self.kept = kept_rows(modules_to_shake, counts, counter.reason_kept, seeds, relative)
        if self.stop:
            raise CountingDone()


def relative_paths(work_root):
    prefix = str(work_root).rstrip(os.sep) + os.sep

    def relative(path):
        if path is None:
            return None
        text = str(path)
        text = text[len(prefix) :] if text.startswith(prefix) else text
        return text.replace(os.sep, "/")

    return relative


def source_reader(work_root, input_root):
    """The text of a line of a file of the work tree, read from the user's file behind
    it (the work tree's may be rewritten by then); "" when there is none."""

    def source(path, line):
        if path is None or not line:
            return ""
        path = str(path)
        root = str(work_root).rstrip(os.sep) + os.sep
        if input_root is not None and path.startswith(root):
            path = os.path.join(str(input_root), path[len(root) :])
        return linecache.getline(path, line).strip()

    return source


def answer(name, counts, reason_kept, seeds, relative, source):
    """What `--why NAME` finds, as the report's "why" member holds it: the name, its
    state ("kept", "not_kept" or "unknown"), and for a kept name the chain of references
    (each: the name kept, where the reference is, the rule, the line's text, and the
    name that holds the reference, if the chain goes on) and how the chain ends."""
    if not counts.get(name):
        known = name in counts or names_something_known(name)
        return {"name": name, "state": "not_kept" if known else "unknown", "chain": [], "end": None}
    chain = []

    def kept(end):
        return {"name": name, "state": "kept", "chain": chain, "end": end}

    seen = set()
    current = name
    while len(chain) < MOST_LINKS:
        seen.add(current)
        seeded = seeds.get(current)
        if seeded is not None:
            return kept(f"{current} is {seeded}")
        reason = reason_kept(current)
        if reason is None:
            return kept(f"{current} is given a count by the run")
        module, path, line, rule, enclosing = reason
        if module is None:
            return kept(f"{current} is kept by the rule {rule!r}, from no module's code")
        link = {"name": current, "path": relative(path), "line": line, "rule": rule, "source": source(path, line), "in": None}
        chain.append(link)
        if rule == KEPT_WHOLE_RULE:
            why = seeds.get(module)
            return kept(f"{module} stays as it is ({why})" if why else f"{module} stays as it is")
        if rule in RULES_ON_THEIR_OWN:
            return kept(f"{current} {RULES_ON_THEIR_OWN[rule]}")
        if enclosing is not None and enclosing not in seen and counts.get(enclosing):
            link["in"] = current = enclosing
            continue
        if enclosing is not None:
            return kept(f"inside {enclosing}")
        # Module-level code runs when its module is in use.
        if module not in seen and counts.get(module):
            link["in"] = current = module
            continue
        return kept(f"module-level code of {module}, a module in use")
    return kept("...")


def render_answers(answers):
    """The chains of the report's "why" member as text, one block per name kept (the
    names that name nothing are the report's warnings)."""
    lines = []
    for item in answers:
        if item["state"] == "not_kept":
            lines.append(f"{item['name']} is not kept")
        if item["state"] != "kept":
            continue
        lines.append(f"why {item['name']} is kept:")
        for link in item["chain"]:
            where = f"{link['path']}:{link['line']}"
            text = f"  {link['name']} is kept because of {where} ({link['rule']})"
            if link["source"]:
                text += f": {link['source']}"
            lines.append(text)
            if link["in"] is not None:
                lines.append(f"    in {link['in']}")
        lines.append(f"  {item['end']}")
    return "\n".join(lines)


def kept_rows(modules_to_shake, counts, reason_kept, seeds, relative):
    """The report's "kept" member: each definition kept in the modules the run rewrites
    (functions and classes, at module level or in classes, and module-level
    assignments), sorted by name, with its first reason: the path and line of the
    reference and its rule, or for a name the run gave a count, why (path and line
    null)."""
    rows = []
    for module, path in modules_to_shake:
        for name in definitions_in(path, module):
            if not counts.get(name):
                continue
            seeded = seeds.get(name)
            reason = None if seeded is not None else reason_kept(name)
            if reason is None:
                rows.append({"name": name, "path": None, "line": None, "rule": seeded or "given a count by the run"})
            else:
                rows.append({"name": name, "path": relative(reason[1]), "line": reason[2], "rule": reason[3]})
    rows.sort(key=lambda row: row["name"])
    return rows


def definitions_in(path, module):
    """The fully qualified names of the functions, classes and module-level assignments
    of the module at `path` (those inside a function are its own); none when it cannot
    be read."""
    try:
        with open(path, "rb") as file:
            tree = ast.parse(file.read())
    except (OSError, SyntaxError, ValueError):
        return []
    names = []

    def walk(body, scope, at_module_level):
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                names.append(f"{scope}.{node.name}")
                if isinstance(node, ast.ClassDef):
                    walk(node.body, f"{scope}.{node.name}", False)
            elif at_module_level and isinstance(node, (ast.Assign, ast.AnnAssign)):
                for target in node.targets if isinstance(node, ast.Assign) else [node.target]:
                    if isinstance(target, ast.Name):
                        names.append(f"{scope}.{target.id}")
            elif at_module_level and isinstance(node, (ast.If, ast.Try, ast.With, ast.For, ast.While)):
                for block in ("body", "orelse", "finalbody"):
                    walk(getattr(node, block, []), scope, True)
                for handler in getattr(node, "handlers", []):
                    walk(handler.body, scope, True)

    walk(tree.body, module, True)
    return names


def run_why(arguments, name):
    """``vorn why INPUT ENTRY ... NAME``: a dry run that stops once the counts are taken,
    then the chain of NAME on standard output."""
    from vorn.cli import options_from_arguments, print_error
    from vorn.core_output import HeldOutput, hold_standard_error
    from vorn.driver import shake
    from vorn.terminal import Progress

    request = WhyRequest([name], input_root=os.path.abspath(arguments.input), stop=True)
    held_output = nullcontext(HeldOutput()) if arguments.debug else hold_standard_error()
    with held_output as held:
        progress = Progress(held.terminal or sys.stderr, enabled=not arguments.quiet)
        try:
            options = options_from_arguments(arguments, progress)
            options.output_root, options.in_place, options.force, options.dry_run = None, False, False, True
            options.on_counted = request
            shake(options)
        except CountingDone:
            failed = None
        except ShakeError as error:
            failed = error
        else:
            failed = None
        finally:
            progress.clear()
    sys.stderr.write(held.other_text)
    if failed is not None:
        print_error(failed, arguments, held.core_lines)
        return failed.exit_code
    found = request.answers[0]
    if found["state"] == "unknown":
        print(f"vorn: {found['name']!r} names nothing the run finds", file=sys.stderr)
        return EXIT_BAD_INPUT
    print(render_answers(request.answers))
    return EXIT_OK
