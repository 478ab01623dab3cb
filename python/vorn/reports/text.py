"""The report printed after a run: short by default, everything with ``--verbose``."""

from vorn.strip_options import kept_lines
from vorn.reports.document import (
    COMPUTED_NAME,
    DELETED,
    DROPPED,
    ENTRY_MODULE,
    LEFT_AS_IS,
    NOTHING_REMOVED,
    NOT_REACHED,
    REWRITTEN,
    SEVERAL_NAMES,
    files_in_state,
    largest_removals,
    printable,
)

LARGEST_REMOVALS_SHOWN = 10
UNRESOLVED_IMPORTS_SHOWN = 10
NOT_TRACED_SHOWN = 10  # modules dropped as the trace did not import them
PACKAGES_SHOWN = 8  # of every package reached, named in the first line
DISTRIBUTIONS_SHOWN = 10  # listed without --verbose: each is a place to look at


def human_size(size):
    """3.9 MB, 512 B: decimal units, as file managers show sizes."""
    for unit, scale in (("GB", 10**9), ("MB", 10**6), ("kB", 10**3)):
        if size >= scale:
            return f"{size / scale:.1f} {unit}"
    return f"{size} B"


def plural(count, singular, plural_form=None):
    return f"{count} {singular if count == 1 else (plural_form or singular + 's')}"


def percent_change(before, after):
    if not before:
        return ""
    return f" ({(after - before) * 100 / before:+.0f}%)"


def render_text(document, *, verbose=False, style=None):
    """The lines of the report, without a final newline."""
    style = style or (lambda text, _: text)
    lines = []
    where = "dry run, nothing written" if document["dry_run"] else f"in {printable(document['output'])}"
    lines.append(style(f"vorn: shook {packages_shaken(document)} ({where})", "bold"))
    if document["package_selection"] == "all_by_default":
        lines.append("  every package reached is shaken, as no entry module lies in a package (--package NAME for fewer)")
    if document["config"] is not None:
        lines.append(f"  configuration: {document['config']}")
    lines.append(f"  {plural(document['modules_reached'], 'module')} reached, {plural(document['passes'], 'counting pass', 'counting passes')}")
    rewritten = files_in_state(document, REWRITTEN)
    deleted = files_in_state(document, DELETED)
    lines.append(
        f"  {plural(len(rewritten), 'file')} rewritten, {len(deleted)} deleted, "
        f"{plural(document['statements_removed'], 'statement')} removed"
    )
    before, after = document["bytes_before"], document["bytes_after"]
    lines.append(
        f"  size of the files shaken: {before:,} -> {after:,} bytes"
        + style(percent_change(before, after), "green" if after < before else "dim")
    )
    code_before, code_after = document["code_bytes_before"], document["code_bytes_after"]
    lines.append(
        f"  their code, without comments, layout and docstrings: {code_before:,} -> {code_after:,} bytes"
        + style(percent_change(code_before, code_after), "green" if code_after < code_before else "dim")
    )
    lines.extend(f"  {line}" for line in kept_lines(document.get("strip")))
    removals = largest_removals(document, None if verbose else LARGEST_REMOVALS_SHOWN)
    if removals:
        heading = "removals" if verbose else f"largest removals (of {len(rewritten) + len(deleted)} files shaken)"
        lines.append(f"  {heading}:")
        for file in removals:
            deleted_note = ", deleted" if file["state"] == DELETED else ""
            lines.append(
                f"    {file['bytes_before'] - file['bytes_after']:>10,} bytes  {printable(file['path'])}"
                f" ({plural(file['statements_removed'], 'statement')}{deleted_note})"
            )
    if document["folders_removed"]:
        lines.extend(summary(document["folders_removed"], "empty folder", "removed", verbose))
    if document["files_changed"]:
        lines.extend(summary(document["files_changed"], "file of the input", "changed in place", verbose, "files of the input"))
    if document["traced_modules"]:
        lines.append(f"  {plural(len(document['traced_modules']), 'module')} of the package imported by the --trace command")
    if document["string_modules_added"]:
        lines.append(f"  {plural(document['string_modules_added'], 'module')} named in strings, collected")
    groups = (
        (
            files_in_state(document, LEFT_AS_IS, COMPUTED_NAME),
            "module",
            "kept whole, may be loaded by a computed name",
            "kept whole, may be loaded by a computed name",
        ),
        (files_in_state(document, NOT_REACHED), "module", "not reached, left as it is", "not reached, left as they are"),
        (files_in_state(document, DROPPED), "file", "not reached, dropped", "not reached, dropped"),
        (files_in_state(document, LEFT_AS_IS, ENTRY_MODULE), "entry module", "left as it is", "left as they are"),
        (
            files_in_state(document, LEFT_AS_IS, SEVERAL_NAMES),
            "file",
            "reached under several module names, left as it is",
            "reached under several module names, left as they are",
        ),
        (files_in_state(document, LEFT_AS_IS, NOTHING_REMOVED), "module", "with nothing removed, left as it is",
         "with nothing removed, left as they are"),
    )
    for files, noun, one_note, many_note in groups:
        if files:
            size = sum(file["bytes_before"] for file in files)
            note = one_note if len(files) == 1 else many_note
            lines.extend(summary([file["path"] for file in files], noun, f"{note} ({human_size(size)})", verbose))
    if document["folders_dropped"]:
        lines.extend(summary(document["folders_dropped"], "empty folder", "dropped", verbose))
    lines.extend(not_imported_by_trace_lines(document["not_imported_by_trace"], verbose))
    if document["bytes_not_reached"] and not document["bytes_dropped"]:
        lines.append(f"  --drop-unreached would save {human_size(document['bytes_not_reached'])}")
    lines.extend(distribution_lines(document, verbose, style))
    unresolved = document["unresolved_imports"]
    if unresolved:
        # Listed even without --verbose (the first few): each names a place where the
        # user may have to give an entry module.
        counted = plural(len(unresolved), "import", "imports")
        lines.append(
            f"  {counted} by a computed name with no literal package part, not followed "
            "(give the modules they load as entries, or use --trace):"
        )
        shown = unresolved if verbose else unresolved[:UNRESOLVED_IMPORTS_SHOWN]
        lines.extend(f"    {printable(item['path'])}:{item['line']}: {item['expression']}" for item in shown)
        if len(shown) < len(unresolved):
            lines.append(f"    ... and {len(unresolved) - len(shown)} more; --verbose lists them")
    for warning in document["warnings"]:
        lines.append(f"  warning: {warning['option']} {warning['name']!r} names nothing the run finds")
    check = document["check"]
    if check is not None:
        compared = "exit code and standard output" if check["compare_output"] else "exit code"
        if check["input"]["exit_code"] != 0 and not check["allow_failure"]:
            verdict = style(f"fails on the input (exit code {check['input']['exit_code']})", "red")
            lines.append(f"  check {check['command']!r}: {verdict}")
        else:
            verdict = style("same", "green") if check["same"] else style("different", "red")
            lines.append(f"  check {check['command']!r}: {verdict} {compared} on the input and the output")
    return "\n".join(lines)


def not_imported_by_trace_lines(modules, verbose):
    """The modules only computed imports or strings reach, dropped as the trace did not
    import them: listed by name even without --verbose (the first few), as a run
    that loads one needs it back."""
    if not modules:
        return []
    size = human_size(sum(item["bytes"] for item in modules))
    lines = [
        f"  dropped: not imported by the trace, {plural(len(modules), 'module')} ({size}) "
        "that only computed imports or strings reach:"
    ]
    shown = modules if verbose else modules[:NOT_TRACED_SHOWN]
    lines.extend(f"    {item['module']}" for item in shown)
    if len(shown) < len(modules):
        lines.append(f"    ... and {len(modules) - len(shown)} more; --verbose lists them")
    return lines


def packages_shaken(document):
    packages = document["packages"]
    if document["package_selection"] in ("all", "all_by_default"):
        shown = ", ".join(repr(name) for name in packages[:PACKAGES_SHOWN])
        more = f", ... ({len(packages)})" if len(packages) > PACKAGES_SHOWN else ""
        return f"every package reached: {shown}{more}" if packages else "every package reached: none"
    if len(packages) == 1:
        return f"package {packages[0]!r}"
    return "packages " + ", ".join(repr(name) for name in packages)


def distribution_lines(document, verbose, style):
    """The distributions installed in the input: their total size before and after,
    RECORDs rewritten, those not reached (dropped or not), entry points dropped, the
    size of the largest (with `verbose`, of each), warnings."""
    distributions = document["distributions"]
    if not distributions:
        return []
    rewritten = sum(1 for item in distributions if item["record"] == "rewritten")
    before = sum(item["bytes_before"] for item in distributions)
    after = sum(item["bytes_after"] for item in distributions)
    lines = [
        f"  {plural(len(distributions), 'distribution')} installed: {before:,} -> {after:,} bytes"
        + style(percent_change(before, after), "green" if after < before else "dim")
        + f", {plural(rewritten, 'RECORD')} rewritten to the files that remain"
    ]
    for state, note in (("dropped", "not reached, dropped whole"), ("not_reached", "not reached, left as it is (--drop-unreached drops it)")):
        names = [item["name"] for item in distributions if item["state"] == state]
        if names:
            lines.append(f"  {plural(len(names), 'distribution')} {note}: {', '.join(names)}")
    for item in distributions:
        dropped = item["entry_points_dropped"]
        if dropped:
            lines.append(
                f"  {item['name']}: {plural(len(dropped), 'entry point')} not reached or gone, dropped from its metadata "
                f"with {'its script' if len(dropped) == 1 else 'their scripts'} (--entry-point NAME keeps one): {', '.join(dropped)}"
            )
    shown = distributions if verbose else sorted(distributions, key=lambda item: -item["bytes_before"])[:DISTRIBUTIONS_SHOWN]
    if len(distributions) > 1:
        if len(shown) < len(distributions):
            lines.append(f"  largest distributions (of {len(distributions)}; --verbose lists all):")
        else:
            lines.append("  by distribution:")
        for item in shown:
            lines.append(
                f"    {item['name']} {item['version']} ({item['state'].replace('_', ' ')}): "
                f"{item['files_before']} -> {item['files_after']} files, {item['bytes_before']:,} -> {item['bytes_after']:,} bytes"
            )
    for item in distributions:
        lines.extend(style(f"  warning: {item['name']}: {warning}", "yellow") for warning in item["warnings"])
    return lines


def summary(items, noun, note, verbose, plural_form=None):
    """One line with a count, and with `verbose` every item below it."""
    counted = plural(len(items), noun, plural_form)
    if verbose:
        return [f"  {counted} {note}:", *(f"    {printable(item)}" for item in items)]
    return [f"  {counted} {note}; --verbose lists {'it' if len(items) == 1 else 'them'}"]
