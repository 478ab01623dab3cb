"""Command line of vorn: ``vorn shake`` (also ``python -m vorn shake``).

    vorn shake INPUT ENTRY [ENTRY ...] --output OUT [options]

INPUT is the folder from which the package is imported (the folder that holds the
package's folder); ENTRY names an entry module of the program (``pkg.cli``). The
input is copied to OUT and the copy is shaken; see `vorn.driver` for what a run does.
Exit codes: 0 done, 1 the run stopped on a failure, 2 bad arguments or input (nothing
was written).
"""

import argparse
import sys

from vorn.driver import DEFAULT_MAX_PASSES, EXIT_BAD_INPUT, EXIT_OK, ShakeError, ShakeOptions, shake


def main(argv=None):
    parser = build_parser()
    arguments = parser.parse_args(argv)
    if arguments.command is None:
        parser.print_help(sys.stderr)
        return EXIT_BAD_INPUT
    try:
        options = options_from_arguments(arguments)
        report = shake(options)
    except ShakeError as error:
        print(f"vorn: {error}", file=sys.stderr)
        return error.exit_code
    print_report(report)
    return EXIT_OK


def build_parser():
    parser = argparse.ArgumentParser(prog="vorn", description="A tree shaker for Python packages.")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    shake_parser = commands.add_parser(
        "shake",
        help="remove the code of a package that its entry modules do not reach",
        description="Copy INPUT to the output folder and remove from the copy the functions, classes, "
        "assignments and imports of the package that the entry modules do not use.",
    )
    shake_parser.add_argument("input_root", metavar="INPUT", help="folder holding the package (the import root)")
    shake_parser.add_argument("entry_modules", metavar="ENTRY", nargs="+", help="entry module, such as pkg.cli")
    shake_parser.add_argument(
        "--package", help="package to shake (default: the top-level package of the first entry module)"
    )
    target = shake_parser.add_mutually_exclusive_group()
    target.add_argument("-o", "--output", dest="output_root", metavar="OUT", help="folder to write the shaken copy to")
    target.add_argument("--in-place", action="store_true", help="rewrite INPUT itself instead of a copy")
    shake_parser.add_argument("--force", action="store_true", help="replace the contents of a non-empty output folder")
    shake_parser.add_argument(
        "--keep", action="append", default=[], metavar="NAME", help="keep this fully qualified name (pkg.mod.func); repeatable"
    )
    shake_parser.add_argument(
        "--safe-decorator",
        dest="safe_decorators",
        action="append",
        default=[],
        metavar="NAME",
        help="fully qualified decorator that does not by itself keep what it decorates; repeatable",
    )
    shake_parser.add_argument(
        "--alias",
        dest="aliases",
        action="append",
        default=[],
        metavar="OLD=NEW",
        help="module OLD stands for module NEW (for a vendored copy, say); repeatable",
    )
    shake_parser.add_argument(
        "--max-passes", type=int, default=DEFAULT_MAX_PASSES, metavar="N", help="give up counting after N passes"
    )
    return parser


def options_from_arguments(arguments):
    return ShakeOptions(
        input_root=arguments.input_root,
        entry_modules=arguments.entry_modules,
        package=arguments.package,
        output_root=arguments.output_root,
        in_place=arguments.in_place,
        force=arguments.force,
        keep=arguments.keep,
        safe_decorators=arguments.safe_decorators,
        import_aliases=parse_aliases(arguments.aliases),
        max_passes=arguments.max_passes,
    )


def parse_aliases(texts):
    aliases = {}
    for text in texts:
        old, equals, new = text.partition("=")
        if not equals or not old or not new:
            raise ShakeError(f"alias {text!r} is not of the form OLD=NEW", EXIT_BAD_INPUT)
        aliases[old] = new
    return aliases


def print_report(report, out=None):
    out = sys.stdout if out is None else out

    def relative(path):
        try:
            return printable(path.relative_to(report.work_root))
        except ValueError:
            return printable(path)

    def listing(paths):
        return "".join(f"\n    {relative(path)}" for path in paths)

    shaken = len(report.files_rewritten) + len(report.files_deleted)
    print(f"vorn: shook package {report.package!r} in {printable(report.work_root)}", file=out)
    print(f"  modules reached:     {report.modules_collected}", file=out)
    print(f"  counting passes:     {report.passes}", file=out)
    print(f"  files shaken:        {shaken}", file=out)
    print(f"  files kept:          {len(report.files_rewritten)}", file=out)
    print(f"  files deleted:       {len(report.files_deleted)}{listing(report.files_deleted)}", file=out)
    if report.folders_removed:
        print(f"  folders removed:     {len(report.folders_removed)}{listing(report.folders_removed)}", file=out)
    if report.files_changed:
        print(f"  files changed in place: {len(report.files_changed)}{listing(report.files_changed)}", file=out)
    print(f"  statements removed:  {report.statements_removed}", file=out)
    print(f"  size of shaken files: {report.bytes_before} -> {report.bytes_after} bytes{percent(report)}", file=out)
    if report.files_not_reached:
        print(
            f"  not reached, left as they are: {len(report.files_not_reached)}{listing(report.files_not_reached)}",
            file=out,
        )
    if report.entry_files:
        print(f"  entry modules, left as they are: {len(report.entry_files)}{listing(report.entry_files)}", file=out)
    if report.files_with_several_names:
        print(
            "  reached under several module names, left as they are: "
            f"{len(report.files_with_several_names)}{listing(report.files_with_several_names)}",
            file=out,
        )


def printable(path):
    """`path` as text that any output stream can take: the bytes of a file name that
    are not valid in the file system's encoding are shown as escapes (\\xe9)."""
    encoding = sys.getfilesystemencoding()
    return str(path).encode(encoding, "surrogateescape").decode(encoding, "backslashreplace")


def percent(report):
    if not report.bytes_before:
        return ""
    change = (report.bytes_after - report.bytes_before) * 100 / report.bytes_before
    return f" ({change:+.0f}%)"


if __name__ == "__main__":
    sys.exit(main())
