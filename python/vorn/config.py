"""Options read from the ``[tool.vorn]`` table of a ``pyproject.toml``.

The keys of the table are the command line's options. A flag is named as on the command
line (``no-string-modules = true`` is ``--no-string-modules``); an option with a value
is named after its destination, with ``-`` for ``_`` (``--safe-decorator`` collects into
``safe_decorators``, so its key is ``safe-decorators``; the entry modules are
``entries``). The set of keys is read off the argument parser, so an option added to
the command line is a key of the table with no more code. A few options only make sense
for one run (`RUN_ONLY_OPTIONS`).

The table is the project's: it is taken from the file given with ``--config``, or else
from the first ``pyproject.toml`` holding a ``[tool.vorn]`` table in the current folder
or one of its parents (`find_config_file`), never from the tree being shaken: a
downloaded package must not be able to make vorn run a command. Options given on the
command line replace the table's values (a list given on the command line replaces the
list of the table). Relative paths in the table are relative to the file's folder.

A table that is not the project's own, one whose folder does not hold the input
(`is_projects_own`), gives no option that runs a command and no path outside the
current folder (`refuse_what_another_project_may_not_give`).
"""

import argparse
import math
import os
import stat
from pathlib import Path

from vorn.errors import EXIT_BAD_INPUT, ShakeError

CONFIG_FILE_NAME = "pyproject.toml"

# Destinations of options that are not keys of the table: what the table itself is,
# where it is found, and what a run must be asked for each time.
RUN_ONLY_OPTIONS = {"help", "version", "config", "input", "force", "in_place", "dry_run", "why"}


class ConfigError(ShakeError):
    def __init__(self, path, message):
        super().__init__(message, EXIT_BAD_INPUT, path=path)


def path_argument(text):
    """The `type` of options that name a file or folder: in the table, such a value is
    taken relative to the table's file."""
    return text


def config_key(action):
    if action.nargs == 0:
        long_names = [name for name in action.option_strings if name.startswith("--")]
        if long_names:
            return long_names[0][2:]
    return action.dest.replace("_", "-")


def known_keys(parser):
    """Key of the table -> the parser's action it stands for."""
    return {
        config_key(action): action
        for action in parser._actions
        if action.dest not in RUN_ONLY_OPTIONS and action.dest != argparse.SUPPRESS
    }


def find_config_file(start, *, input_root=None, home=None, notes=None):
    """The project's pyproject.toml with a [tool.vorn] table: the first one in the folder
    `start` (the current folder) or a folder above it, or None.

    The search ends at the root of a repository (a folder holding ".git" or ".hg") and
    at the home folder (`home`, by default the user's), after looking in them; and it
    stops below a folder that every user may write to (such as /tmp), whose files anyone
    may have put there. A file in a folder strictly inside `input_root` belongs to the
    tree being shaken and is passed over. What is passed over is added to `notes`."""
    folder = Path(start).resolve()
    home = Path(Path.home() if home is None else home).resolve()
    input_root = None if input_root is None else Path(input_root).resolve()
    for candidate_folder in (folder, *folder.parents):
        if is_shared_folder(candidate_folder):
            add_note(notes, f"{candidate_folder} may be written to by every user: no configuration is read there or above")
            return None
        candidate = candidate_folder / CONFIG_FILE_NAME
        if input_root is not None and candidate_folder != input_root and candidate_folder.is_relative_to(input_root):
            if candidate.is_file() and may_hold_vorn_table(candidate):
                add_note(notes, f"passed over {candidate}: it lies inside INPUT")
        elif candidate.is_file() and may_hold_vorn_table(candidate) and "vorn" in read_toml(candidate).get("tool", {}):
            return candidate
        if candidate_folder == home or is_repository_root(candidate_folder):
            return None
    return None


REPOSITORY_MARKERS = (".git", ".hg")


def is_repository_root(folder):
    return any((folder / marker).exists() for marker in REPOSITORY_MARKERS)


def is_shared_folder(folder):
    try:
        return bool(os.stat(folder).st_mode & stat.S_IWOTH)
    except OSError:
        return False


def add_note(notes, text):
    if notes is not None:
        notes.append(text)


def is_projects_own(config_file, input_root):
    """Whether the table of `config_file` is the project's own: its folder holds the
    input (or is it)."""
    return Path(input_root).resolve().is_relative_to(Path(config_file).resolve().parent)


def name_argument(text):
    """The `type` of options that name modules or definitions for the core, which takes
    names as UTF-8: bytes of the command line that are not UTF-8 (held as lone
    surrogates) are refused."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        shown = text.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")
        raise argparse.ArgumentTypeError(f"'{shown}' is not valid UTF-8") from None
    return text


def seconds_argument(text):
    """The `type` of options that give a number of seconds: finite and more than 0."""
    try:
        seconds = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of seconds") from None
    if not (math.isfinite(seconds) and seconds > 0):
        raise argparse.ArgumentTypeError(f"the number of seconds must be finite and more than 0, not {text}")
    return seconds


def command_argument(text):
    """The `type` of options whose value is a command that vorn runs: such a value is
    taken only from a table that is the project's own."""
    return text


def refuse_what_another_project_may_not_give(values, path, parser, current_folder):
    """Stop with `ConfigError` when `values` (destination -> value, from the table of
    `path`, which is not the project's own) hold a command to run or a path outside
    `current_folder`."""
    keys = {action.dest: (key, action) for key, action in known_keys(parser).items()}
    current_folder = Path(current_folder).resolve()
    how = "a table gives that only when its folder holds INPUT: give it on the command line, or name the file with --config"
    for dest, value in values.items():
        key, action = keys[dest]
        if action.type is command_argument and value is not None:
            raise ConfigError(path, f"[tool.vorn] {key!r} runs a command, and INPUT lies outside this project; {how}")
        if action.type is path_argument and value is not None:
            for item in value if isinstance(value, list) else [value]:
                if not Path(item).resolve().is_relative_to(current_folder):
                    raise ConfigError(
                        path, f"[tool.vorn] {key!r} names {item}, outside the current folder, and INPUT lies outside this project; {how}"
                    )


def may_hold_vorn_table(path):
    """False only when the file's bytes cannot spell a [tool.vorn] table, which is then
    passed over unparsed (importing the TOML parser and parsing cost more than the rest
    of a run's start). Every way of writing the key holds "vorn" as it stands, except a
    quoted key with escapes ("\\u0076orn"). A file that cannot be read is left to
    `read_toml` to report."""
    try:
        data = path.read_bytes()
    except OSError:
        return True
    return b"vorn" in data or b"\\u" in data or b"\\U" in data


def read_toml(path):
    import tomllib  # only when there is a file to read

    try:
        with open(path, "rb") as file:
            return tomllib.load(file)
    except OSError as error:
        raise ConfigError(path, f"cannot read the configuration: {error.strerror or error}") from error
    except tomllib.TOMLDecodeError as error:
        raise ConfigError(path, f"invalid TOML: {error}") from error


def read_config_table(path):
    table = read_toml(path).get("tool", {}).get("vorn")
    if table is None:
        raise ConfigError(path, "has no [tool.vorn] table")
    if not isinstance(table, dict):
        raise ConfigError(path, "[tool.vorn] is not a table")
    return table


def values_from_table(table, path, parser):
    """Destination -> value, as the parser would produce them, for every key of the
    table; an unknown key or a value of the wrong type is an error naming the key."""
    keys = known_keys(parser)
    values = {}
    for key, value in table.items():
        action = keys.get(key)
        if action is None:
            raise ConfigError(path, f"unknown key {key!r} in [tool.vorn] (known keys: {', '.join(sorted(keys))})")
        values[action.dest] = convert_value(action, key, value, Path(path).parent, path)
    return values


def values_not_overridden(values, given, parser):
    """The `values` of the table that the command line leaves standing: those of options
    not given there, nor excluded by one given there (``--in-place`` stands against the
    table's ``output``, ``-q`` against its ``verbose``)."""
    overridden = set(given)
    for group in parser._mutually_exclusive_groups:
        members = {action.dest for action in group._group_actions}
        if members & given:
            overridden |= members
    return {dest: value for dest, value in values.items() if dest not in overridden}


def convert_value(action, key, value, base_folder, path):
    def fail(expected):
        raise ConfigError(path, f"[tool.vorn] {key!r} must be {expected}, not {type(value).__name__} {value!r}")

    if action.nargs == 0:  # a flag: --dry-run, --verbose
        if not isinstance(value, bool):
            fail("true or false")
        return action.const if value else action.default
    if isinstance(value, str) and getattr(action, "accepts_one_string", False):
        value = [value]
    if isinstance(action, argparse._AppendAction) or action.nargs in ("*", "+"):
        if isinstance(value, dict) and action.metavar and "=" in action.metavar:
            # A table for OLD=NEW pairs: aliases = { "vendored.six" = "six" }
            if not all(isinstance(item, str) for item in value.values()):
                fail("a table of strings")
            value = [f"{old}={new}" for old, new in value.items()]
        if not isinstance(value, list) or not all(isinstance(item, str) for item in value):
            fail("a list of strings")
        return [single_value(action, key, item, base_folder, fail) for item in value]
    return single_value(action, key, value, base_folder, fail)


def single_value(action, key, value, base_folder, fail):
    if action.type is path_argument:
        if not isinstance(value, str):
            fail("a path (a string)")
        return str(base_folder / value)
    if action.type is command_argument:
        if not isinstance(value, str):
            fail("a command (a string)")
        return value
    if action.type is int:
        if isinstance(value, bool) or not isinstance(value, int):
            fail("an integer")
    elif action.type in (float, seconds_argument):
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            fail("a number")
        try:
            value = action.type(value)
        except argparse.ArgumentTypeError:
            fail("a finite number of seconds more than 0")
    elif not isinstance(value, str):
        fail("a string")
    elif action.type is not None:
        try:
            value = action.type(value)
        except (TypeError, ValueError, argparse.ArgumentTypeError):
            fail("a valid value")
    if action.choices is not None and value not in action.choices:
        fail("one of " + ", ".join(map(repr, action.choices)))
    return value
