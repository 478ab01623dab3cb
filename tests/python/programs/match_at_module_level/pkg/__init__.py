import os
import sys

from . import consts
from .kinds import small, big, Version

match sys.version_info:
    case Version(major=3) as found:
        CHOOSE = small
        KIND = found.major
    case _:
        CHOOSE = big
        KIND = None

match os.sep:
    case consts.SLASH:
        SEP = "slash"
    case _:
        SEP = "other"
