"""Command line of vorn: ``vorn shake`` (also ``python -m vorn shake``).

    vorn shake INPUT [ENTRY ...] [--output OUT | --in-place | --dry-run] [options]

`main` parses the arguments, adds the options of a ``[tool.vorn]`` table (`vorn.config`),
runs the shake with the core's own diagnostics held back (`vorn.core_output`), and then
writes what was asked for: the text report, ``--diff``, the JSON and HTML reports, the
result of ``--check``. See `vorn.help_text` for what the user reads, and
`vorn.errors` for the exit codes.

What only some runs need (``--check``, ``--diff``, the HTML report, a syntax error's
rendering) is imported when asked for: a run starts in a fraction of the time.
"""

import argparse
import sys
import time
from contextlib import nullcontext
from pathlib import Path

from vorn import config, help_text
from vorn.archives.output_archive import is_archive_path
from vorn.core_output import HeldOutput, hold_standard_error
from vorn.driver import DEFAULT_MAX_PASSES, DEFAULT_TRACE_TIMEOUT, ShakeOptions, shake
from vorn.errors import (
    EXIT_BAD_INPUT,
    EXIT_CHECK_DIFFERS,
    EXIT_FAILED,
    EXIT_INTERRUPTED,
    EXIT_OK,
    EXIT_SIGNAL_BASE,
    ShakeError,
    SourceSyntaxError,
)
from vorn.in_place_journal import WORK_FOLDER_NAME
from vorn.interrupts import Interrupted
from vorn.reports.document import build_document, check_document, vorn_version
from vorn.reports.text import render_text
from vorn.run_target import parse_run_target
from vorn.strip_options import parse_strip
from vorn.terminal import Progress, Style, wants_colour
from vorn.user_command import output_tail


def main(argv=None):
    parser = build_parser()
    argv = sys.argv[1:] if argv is None else list(argv)
    arguments = parser.parse_args(argv)
    if arguments.command is None:
        parser.print_help(sys.stderr)
        return EXIT_BAD_INPUT
    if arguments.command == "why":
        if not arguments.entries:
            parser.command_parsers["why"].error("the name to explain is missing (vorn why INPUT ENTRY ... NAME)")
        why_name = arguments.entries.pop()
    try:
        add_configuration(parser, arguments, argv)
    except ShakeError as error:
        print_error(error, arguments)
        return error.exit_code
    try:
        if arguments.command == "why":
            from vorn.why import run_why

            return run_why(arguments, why_name)
        return run_shake(arguments)
    except KeyboardInterrupt:
        print("vorn: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED


def build_parser():
    parser = argparse.ArgumentParser(
        prog="vorn",
        description=help_text.PROGRAM_DESCRIPTION,
        epilog=help_text.PROGRAM_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--version", action=VersionAction)
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    shake_parser = commands.add_parser(
        "shake",
        help="remove the code of a package that its entry modules do not reach",
        description=help_text.SHAKE_DESCRIPTION,
        epilog=help_text.SHAKE_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    add_shake_arguments(shake_parser)
    why_parser = commands.add_parser(
        "why",
        help="show why a name is kept: the references that keep it (a dry run that only counts)",
        usage="vorn why INPUT [ENTRY ...] NAME [options]",
        description=help_text.WHY_DESCRIPTION,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    add_shake_arguments(why_parser)
    parser.shake_parser = shake_parser
    parser.command_parsers = {"shake": shake_parser, "why": why_parser}
    return parser


class VersionAction(argparse._VersionAction):
    """argparse's "version" action, with the version looked up only when it is shown:
    looking up an installed package's version takes longer than parsing."""

    @property
    def version(self):
        return f"vorn {vorn_version()}"

    @version.setter
    def version(self, value):
        pass


def strip_argument(text):
    """The `type` of --strip: the parts it names."""
    try:
        return parse_strip(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from error


def add_shake_arguments(shake_parser):
    add = shake_parser.add_argument
    add("input", metavar="INPUT", help="folder holding the package (the folder it is imported from)")
    add("entries", metavar="ENTRY", nargs="*", help="entry module of the program, such as pkg.cli, or a script's path, such as app.py (or 'entries' in the configuration)")

    what = shake_parser.add_argument_group("what to shake")
    packages = what.add_mutually_exclusive_group()
    packages.add_argument(
        "--package", type=config.name_argument, action="append", default=[], metavar="NAME",
        help="package to shake, by import name or installed distribution name; repeatable (default: the top-level package "
        "of the first entry module in a package, else every package reached)",
    ).accepts_one_string = True  # package = "app" in a table, as before it was repeatable
    packages.add_argument(
        "--all-packages", action="store_true", help="shake every package and top-level module inside INPUT that the program reaches",
    )
    what.add_argument(
        "--entry-point", dest="entry_points", type=config.name_argument, action="append", default=[], metavar="NAME",
        help="an entry of the program from the metadata in INPUT: a console script's NAME or GROUP:NAME; repeatable",
    )
    what.add_argument("--keep", type=config.name_argument, action="append", default=[], metavar="NAME", help="keep this fully qualified name (pkg.mod.func); repeatable")
    what.add_argument(
        "--safe-decorator", dest="safe_decorators", type=config.name_argument, action="append", default=[], metavar="NAME",
        help="fully qualified decorator that does not by itself keep what it decorates; repeatable",
    )
    what.add_argument(
        "--alias", dest="aliases", type=config.name_argument, action="append", default=[], metavar="OLD=NEW",
        help="module OLD stands for module NEW (for a vendored copy, say); repeatable",
    )
    what.add_argument("--max-passes", type=int, default=DEFAULT_MAX_PASSES, metavar="N", help="give up counting after N passes (default: %(default)s)")
    what.add_argument(
        "--no-string-modules", dest="string_modules", action="store_false",
        help="do not collect the modules that string literals name (\"pkg.lexers.python\")",
    )
    what.add_argument(
        "--trace", type=config.command_argument, metavar="COMMAND",
        help="run COMMAND (through the shell, in the current folder, INPUT first on PYTHONPATH) first and collect the modules of the package "
        "it imports (with --drop-unreached, a module only computed imports or strings reach stays only if COMMAND imported it); "
        "this runs your code, and a failing COMMAND stops the run before anything is written",
    )
    what.add_argument(
        "--trace-timeout", type=config.seconds_argument, default=DEFAULT_TRACE_TIMEOUT, metavar="SECONDS",
        help="stop the --trace command after SECONDS (default: %(default)s)",
    )
    what.add_argument(
        "--target-python", metavar="X.Y",
        help="decide tests of sys.version_info for this Python version (default: every version)",
    )
    what.add_argument(
        "--target-platform", metavar="NAME",
        help="decide tests of sys.platform, os.name and platform.system() for this platform: linux, win32, darwin, ... (default: every platform)",
    )
    what.add_argument(
        "--drop-unreached", action="store_true",
        help="delete the modules of the package that no code that stays imports (data files and extension modules stay)",
    )

    layout = shake_parser.add_argument_group("how the shaken files are written")
    layout.add_argument(
        "--layout", choices=("preserve", "regenerate"), default="preserve",
        help="preserve: cut the removed code out and keep every other byte (comments, blank lines, line breaks); "
        "regenerate: print each changed module again from its syntax tree (default: %(default)s)",
    )
    layout.add_argument(
        "--keep-line-numbers", action="store_true",
        help="with --layout preserve, leave an empty line for each removed one, so that tracebacks point at the original lines",
    )
    layout.add_argument(
        "--strip", type=strip_argument, default=(), metavar="PARTS",
        help="also strip these from the shaken modules: a comma-separated subset of docstrings, comments, blank-lines, "
        "annotations, or all; docstrings and annotations stay wherever code in use may read them (the report says "
        "which read); with --keep-line-numbers stripped lines stay as empty lines, and blank-lines strips nothing",
    )

    where = shake_parser.add_argument_group("where to write")
    target = where.add_mutually_exclusive_group()
    target.add_argument(
        "-o", "--output", type=config.path_argument, metavar="OUT",
        help="folder to write the shaken copy to (new or empty), or an archive: OUT.zip, or OUT.pyz (a zipapp)",
    )
    where.add_argument("--main", type=config.name_argument, metavar="MODULE:FUNCTION", help="what a .pyz output runs (default: the tree's __main__.py, else the first entry module)")
    target.add_argument("--in-place", action="store_true", help="rewrite INPUT itself instead of a copy")
    where.add_argument(
        "-n", "--dry-run", action="store_true",
        help="analyse and report, write nothing, not even OUT (a temporary copy is shaken and removed)",
    )
    where.add_argument("--force", action="store_true", help="replace the contents of a non-empty output folder")

    reports = shake_parser.add_argument_group("reports")
    reports.add_argument("--diff", action="store_true", help="print every change as a unified diff (as git diff does) on standard output")
    reports.add_argument("--report", type=config.path_argument, metavar="FILE.json", help="write the whole report as JSON (schema in the README)")
    reports.add_argument("--report-html", type=config.path_argument, metavar="FILE.html", help="write the report as one self-contained HTML page")
    loudness = reports.add_mutually_exclusive_group()
    loudness.add_argument("-v", "--verbose", action="store_true", help="list every file in the report")
    loudness.add_argument("-q", "--quiet", action="store_true", help="print nothing but errors")
    reports.add_argument("--debug", action="store_true", help="show the core's own diagnostics with an error")
    reports.add_argument(
        "--why", type=config.name_argument, action="append", default=[], metavar="NAME",
        help="after the report, show why NAME (pkg.mod.func or pkg.mod:func) is kept: the chain of references that keep it; repeatable",
    )
    reports.add_argument(
        "--why-all", action="store_true",
        help="with --report, list every name kept with its first reason (file, line, rule)",
    )

    checking = shake_parser.add_argument_group("checking")
    checking.add_argument(
        "--check", type=config.command_argument, metavar="COMMAND",
        help="run COMMAND (in the current folder) on the input and on the output and compare exit codes",
    )
    checking.add_argument("--check-output", action="store_true", help="with --check, compare standard output too")
    checking.add_argument(
        "--check-allow-failure", action="store_true",
        help="with --check, a COMMAND that fails on the input is expected to (else that fails the run)",
    )

    shake_parser.add_argument("--config", metavar="FILE", help="read [tool.vorn] from FILE instead of the project's pyproject.toml (found from the current folder)")


def add_configuration(parser, arguments, argv):
    """Fill in, from the configuration file, the options not given on the command line.
    The file is the one given with --config, or the project's (`config.find_config_file`
    from the current folder); a table that is not the project's own gives no command
    and no path outside the current folder."""
    current_folder = Path.cwd()
    notes = []
    if arguments.config:
        config_file, own = Path(arguments.config), True
    else:
        config_file = config.find_config_file(current_folder, input_root=arguments.input, notes=notes)
        own = config_file is not None and config.is_projects_own(config_file, arguments.input)
    arguments.config_file = None if config_file is None else Path(config_file).absolute()
    if config_file is not None:
        given = given_on_command_line(argv)
        table = config.read_config_table(config_file)
        command_parser = parser.command_parsers[arguments.command]
        values = config.values_from_table(table, config_file, command_parser)
        standing = config.values_not_overridden(values, given, command_parser)
        if not own:
            config.refuse_what_another_project_may_not_give(standing, config_file, command_parser, current_folder)
        for dest, value in standing.items():
            setattr(arguments, dest, value)
    if arguments.verbose:  # from the command line or the table
        for note in notes:
            print(f"vorn: {note}", file=sys.stderr)
        if arguments.config_file is not None:
            print(f"vorn: configuration: {arguments.config_file}", file=sys.stderr)


def given_on_command_line(argv):
    """The destinations of the options present in `argv`: the arguments parsed again
    with every default left out."""
    parser = build_parser()
    for command_parser in parser.command_parsers.values():
        for action in command_parser._actions:
            action.default = argparse.SUPPRESS
    given = vars(parser.parse_args(argv))
    # `vorn why`'s last positional is the name to explain, not an entry.
    if given.get("command") == "why" and len(given.get("entries", ())) <= 1:
        given.pop("entries", None)
    return set(given) - {"command"}


def options_from_arguments(arguments, progress):
    if not arguments.entries and not arguments.entry_points:
        raise ShakeError(
            "no entry module given (name them after INPUT, or as 'entries' in [tool.vorn] of pyproject.toml)",
            EXIT_BAD_INPUT,
        )
    for flag, given in (("--check-output", arguments.check_output), ("--check-allow-failure", arguments.check_allow_failure)):
        if given and not arguments.check:
            raise ShakeError(f"{flag} needs --check COMMAND", EXIT_BAD_INPUT)
    if arguments.keep_line_numbers and arguments.layout != "preserve":
        raise ShakeError("--keep-line-numbers needs --layout preserve", EXIT_BAD_INPUT)
    return ShakeOptions(
        input_root=arguments.input,
        entry_modules=arguments.entries,
        packages=[arguments.package] if isinstance(arguments.package, str) else arguments.package,
        all_packages=arguments.all_packages,
        entry_points=arguments.entry_points,
        main=arguments.main,
        output_root=arguments.output,
        in_place=arguments.in_place,
        force=arguments.force,
        keep=arguments.keep,
        safe_decorators=arguments.safe_decorators,
        import_aliases=parse_aliases(arguments.aliases),
        max_passes=arguments.max_passes,
        progress=progress,
        string_modules=arguments.string_modules,
        trace=arguments.trace,
        trace_timeout=arguments.trace_timeout,
        drop_unreached=arguments.drop_unreached,
        layout=arguments.layout,
        keep_line_numbers=arguments.keep_line_numbers,
        strip=arguments.strip,
        target=run_target_of(arguments),
    )


def run_target_of(arguments):
    try:
        return parse_run_target(arguments.target_python, arguments.target_platform)
    except ValueError as error:
        raise ShakeError(str(error), EXIT_BAD_INPUT) from error


def parse_aliases(texts):
    aliases = {}
    for text in texts:
        old, equals, new = text.partition("=")
        if not equals or not old or not new:
            raise ShakeError(f"alias {text!r} is not of the form OLD=NEW", EXIT_BAD_INPUT)
        aliases[old] = new
    return aliases


class RunOutcome:
    """What a run leaves to be shown: its report document, the diff and the check."""

    __slots__ = ("document", "diff", "check")

    def __init__(self, document, diff, check):
        self.document: dict = document
        self.diff: bytes | None = diff
        self.check: "CheckResult | None" = check


def run_shake(arguments):
    held_output = nullcontext(HeldOutput()) if arguments.debug else hold_standard_error()
    try:
        with held_output as held:
            progress = Progress(held.terminal or sys.stderr, enabled=not arguments.quiet)
            try:
                outcome = perform_run(arguments, progress)
            finally:
                progress.clear()
    except ShakeError as error:
        sys.stderr.write(held.other_text)
        print_error(error, arguments, held.core_lines)
        return error.exit_code
    sys.stderr.write(held.other_text)
    return write_results(arguments, outcome)


def perform_run(arguments, progress):
    """Shake as asked and return what is to be shown; the core is run here."""
    options = options_from_arguments(arguments, progress)
    input_root = Path(arguments.input).resolve()
    if arguments.diff:
        from vorn.diff import snapshot_python_files, unified_diff_of_trees
    if arguments.check:
        from vorn.check import CheckResult, fails_unexpectedly, run_command_in_tree
    taken_from_input = {}

    def take_input_as_it_was(held_input_root):
        # The input is about to change: what it was like is taken first.
        if arguments.diff:
            taken_from_input["diff"] = snapshot_python_files(held_input_root)
        if arguments.check:
            progress("check")
            try:
                check = run_command_in_tree(arguments.check, held_input_root)
            except Interrupted as interrupt:
                raise ShakeError(
                    f"interrupted by {interrupt.signal_name}; the input {held_input_root} is as it was",
                    EXIT_SIGNAL_BASE + interrupt.signal_number,
                ) from interrupt
            if fails_unexpectedly(check, arguments.check_allow_failure):
                # Nothing could tell a good shake from a bad one: the input stays as it is.
                raise ShakeError(
                    f"{check_fails_on_input(arguments.check, check.exit_code)}; the input {held_input_root} is as it was"
                    f"{output_tail(check.stderr or check.stdout)}",
                    EXIT_CHECK_DIFFERS,
                )
            taken_from_input["check"] = check

    if arguments.in_place and not arguments.dry_run and (arguments.diff or arguments.check):
        if (input_root / WORK_FOLDER_NAME).exists():
            # A killed run to repair, or a run at work: only once the run holds the input
            # (and has repaired it) is it as it was. Otherwise the input is taken now,
            # before the run's work folder is in it for the command to see.
            options.before_copy = take_input_as_it_was
        else:
            take_input_as_it_was(input_root)
    if arguments.dry_run:
        # The shaken copy is made as for any run, and simply never put into place.
        options.output_root, options.in_place, options.force, options.dry_run = None, False, False, True
    why = None
    if arguments.why or arguments.why_all:
        from vorn.why import WhyRequest

        why = options.on_counted = WhyRequest(arguments.why, arguments.why_all, input_root)
    outcomes = []

    def describe(report):
        # Called while the shaken tree exists: a dry run's copy is removed afterwards.
        work_root = report.work_root
        document = build_document(
            report,
            input_root=input_root,
            output_root=None if arguments.dry_run else (Path(arguments.output).absolute() if is_archive_path(arguments.output) else work_root),
            entries=options.entry_modules,
            dry_run=arguments.dry_run,
            in_place=arguments.in_place and not arguments.dry_run,
            config_file=arguments.config_file,
        )
        if why is not None:
            why.fill_document(document)
        diff = None
        if arguments.diff:
            diff = unified_diff_of_trees(taken_from_input.get("diff") or snapshot_python_files(input_root), snapshot_python_files(work_root))
        check = None
        if arguments.check:
            progress("check")
            started = time.perf_counter()
            on_input = taken_from_input.get("check") or run_command_in_tree(arguments.check, input_root)
            on_output = run_command_in_tree(arguments.check, work_root)
            check = CheckResult(arguments.check, arguments.check_output, on_input, on_output, arguments.check_allow_failure)
            document["seconds"]["check"] = round(time.perf_counter() - started, 6)
            document["check"] = check_document(check)
        outcomes.append(RunOutcome(document, diff, check))

    shake(options, use_shaken_tree=describe)
    return outcomes[0]


def write_results(arguments, outcome):
    document = outcome.document
    report_error = write_report_files(arguments, document)
    if outcome.diff is not None:
        sys.stdout.flush()
        sys.stdout.buffer.write(outcome.diff)
        sys.stdout.flush()
    if not arguments.quiet:
        # With --diff, standard output carries the diff alone, so that it can be applied.
        stream = sys.stderr if outcome.diff is not None else sys.stdout
        print(render_text(document, verbose=arguments.verbose, style=Style(wants_colour(stream))), file=stream)
        if document.get("why"):
            from vorn.why import render_answers

            print(render_answers(document["why"]), file=stream)
    code = EXIT_OK
    if outcome.check is not None and not outcome.check.passed:
        print_check_failure(outcome.check, document, Style(wants_colour(sys.stderr)))
        code = EXIT_CHECK_DIFFERS
    if report_error is not None:
        print_error(report_error, arguments)
        code = code or report_error.exit_code
    return code


def write_report_files(arguments, document):
    """Write the JSON and HTML reports asked for; a `ShakeError` saying what state the
    run left, when one cannot be written (the shake itself is done by then), else None."""
    try:
        if arguments.report:
            from vorn.reports.json_report import write_json_report

            write_json_report(document, arguments.report)
        if arguments.report_html:
            from vorn.reports.html import write_html_report

            write_html_report(document, arguments.report_html)
    except OSError as error:
        if document["dry_run"]:
            state = "nothing else was written"
        elif document["in_place"]:
            state = f"the input {document['output']} is shaken and complete"
        else:
            state = f"the shaken output {document['output']} is complete"
        return ShakeError(f"cannot write the report: {error.strerror or error}; {state}", EXIT_FAILED, path=error.filename)
    return None


def check_fails_on_input(command, exit_code):
    """The message for a check command that fails on the input."""
    return (
        f"check {command!r} fails on the input (exit code {exit_code}), so it cannot tell whether the shaken "
        "output behaves the same (--check-allow-failure if that failure is expected)"
    )


def print_check_failure(check, document, style):
    out = sys.stderr
    if check.fails_on_input:
        # Its output follows in full.
        headline = check_fails_on_input(check.command, check.on_input.exit_code)
    else:
        headline = f"check failed: {check.command!r} behaves differently on the shaken output"
    print(style(f"vorn: {headline}", "red"), file=out)
    if document["output"] is not None:
        print(f"  shaken output left in {document['output']}", file=out)
    else:
        print("  (a dry run: the shaken copy is removed; run without --dry-run to keep it)", file=out)
    for label, result in (("input", check.on_input), ("output", check.on_output)):
        print(style(f"--- on the {label}: exit code {result.exit_code}", "bold"), file=out)
        if result.stdout:
            print("standard output:\n" + indent(result.stdout), file=out)
        if result.stderr:
            print("standard error:\n" + indent(result.stderr), file=out)


def indent(text):
    return "".join(f"  | {line}" for line in text.splitlines(keepends=True)).rstrip("\n")


def print_error(error, arguments, core_lines=()):
    print(format_error(error, arguments), file=sys.stderr)
    if getattr(arguments, "verbose", False):
        for what, paths in error.listings.items():
            if paths:
                print(f"vorn: {what}:", *(f"  {path}" for path in paths), sep="\n", file=sys.stderr)
    if getattr(arguments, "debug", False):
        for line in core_lines:
            sys.stderr.write(line)
        if error.debug:
            print(f"vorn: debug: the core reported: {error.debug}", file=sys.stderr)


def format_error(error, arguments):
    path = user_path(error.path, arguments)
    if isinstance(error, SourceSyntaxError):
        from vorn.syntax_errors import format_syntax_error, location_of

        try:
            source = Path(path).read_bytes()
        except OSError:
            source = None
        if source is not None:
            location = location_of(source, error.line, error.column, error.end_line, error.end_column)
            return format_syntax_error(path, error.kind, error.reason, location)
        return f"{path}: {error.kind}: {error.reason}"
    if path is not None:
        return f"vorn: {path}: {error.message}"
    return f"vorn: {error.message}"


def user_path(path, arguments):
    """`path` as the user named its folder: below INPUT as they spelt INPUT."""
    if path is None:
        return None
    input_root = Path(arguments.input).resolve()
    if Path(path).is_relative_to(input_root):
        return Path(arguments.input) / Path(path).relative_to(input_root)
    return Path(path)


if __name__ == "__main__":
    sys.exit(main())
