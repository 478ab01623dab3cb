"""Removing: a `NodesRemover` built from the final counts rewrites (or deletes) each
module to shake, and the report takes what changed in each file."""

import os

from vorn.core_calls import run_on_module
from vorn.shake_report import FileChange


def start_removing(core, counter, known_modules, modules, options, strip=None):
    """A remover for `remove_unreferenced` of `modules` by the counts of `counter`, writing
    them in the layout of `options`, stripped as the `StripPlan` `strip` says, whose
    workers have begun reading, parsing and rewriting them (nothing is written before
    `remove_unreferenced` asks for each module)."""
    remover = core.NodesRemover.from_counter(
        counter, known_modules, layout=options.layout, keep_line_numbers=options.keep_line_numbers,
        **(strip.remover_arguments() if strip else {}),
    )
    remover.read_ahead_modules(modules)
    return remover


def remove_unreferenced(remover, modules, report, progress=None):
    """Write each of `modules` rewritten (or delete it) with `remover`, from
    `start_removing` on the same modules, and report what changed."""
    # The core's workers read, parse and rewrite the modules ahead of this loop; each
    # call only writes (or deletes) its file.
    for done, (name, path) in enumerate(modules):
        if progress is not None:
            progress("remove", done, len(modules))
        bytes_before, removed_before = path.stat().st_size, remover.statements_removed
        regenerated_before, unchanged_before = len(remover.modules_regenerated), remover.modules_unchanged
        code_before = (remover.code_bytes_before, remover.code_bytes_after)
        run_on_module("removing unreferenced code from", remover.process_module, name, path)
        if remover.modules_unchanged != unchanged_before:
            # Nothing was cut from it: left byte for byte, and not among the files shaken.
            report.files_unchanged.append(path)
            continue
        report.bytes_before += bytes_before
        report.code_bytes_before += remover.code_bytes_before - code_before[0]
        report.code_bytes_after += remover.code_bytes_after - code_before[1]
        bytes_after = size_if_present(path)
        if bytes_after is not None:
            report.bytes_after += bytes_after
            report.files_rewritten.append(path)
        else:
            report.files_deleted.append(path)
            if not path.parent.exists():
                report.folders_removed.append(path.parent)
        report.file_changes[path] = FileChange(
            bytes_before, bytes_after or 0, remover.statements_removed - removed_before,
            len(remover.modules_regenerated) != regenerated_before,
        )
    report.statements_removed = remover.statements_removed


def strip_left_whole(remover, modules, report):
    """Strip each of `modules`, (name, path) of Python source files the run leaves as
    they are, as the remover strips what it rewrites, every statement kept: a stripped
    one counts as rewritten."""
    modules = [(name, path) for name, path in modules if path.suffix == ".py"]
    remover.read_ahead([path for _, path in modules])
    for name, path in modules:
        bytes_before = path.stat().st_size
        if not run_on_module("stripping", remover.strip_module, name, path):
            continue
        bytes_after = path.stat().st_size
        report.bytes_before += bytes_before
        report.bytes_after += bytes_after
        report.files_rewritten.append(path)
        report.file_changes[path] = FileChange(bytes_before, bytes_after, 0, False)


def size_if_present(path):
    """The size of the file at `path`, or None when there is none."""
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return None
