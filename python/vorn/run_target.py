"""Where the shaken program is to run: `--target-python 3.11` and `--target-platform
linux`. Each is open by default (every version, every platform), so that the output runs
wherever the input ran; with a target, tests of `sys.version_info`, `sys.platform`,
`os.name` and `platform.system()` against literals are decided for it, and the branches
that cannot run there reach and count nothing (they stay in the text)."""

import re

# Names a user may give beside the values of `sys.platform` themselves.
PLATFORM_NAMES = {"windows": "win32", "macos": "darwin", "osx": "darwin"}
VERSION = re.compile(r"[0-9]{1,4}\.[0-9]{1,4}")
PLATFORM = re.compile(r"[a-z][a-z0-9_]*")


class RunTarget:
    __slots__ = ("python", "platform")

    def __init__(self, python="", platform=""):
        self.python = python
        self.platform = platform

    def apply(self, core_object):
        """Set the target on a FileCollector or ReferencesCounter."""
        core_object.target_python = self.python
        core_object.target_platform = self.platform


def parse_run_target(python, platform):
    """The target of the options' texts (None for either leaves it open); raises
    ValueError with the reason for a text that names no version or platform."""
    python = python or ""
    platform = (platform or "").lower()
    if python and not VERSION.fullmatch(python):
        raise ValueError(f"--target-python {python!r} is not a version such as 3.11")
    platform = PLATFORM_NAMES.get(platform, platform)
    if platform and not PLATFORM.fullmatch(platform):
        raise ValueError(f"--target-platform {platform!r} is not a platform such as linux, win32 or darwin")
    return RunTarget(python, platform)
