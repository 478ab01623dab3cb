import sys

Version = type(sys.version_info)


def small():
    return "small"


def big():
    return "big"


def unused():
    return "unused"
