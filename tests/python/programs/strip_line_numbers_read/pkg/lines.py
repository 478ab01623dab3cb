import sys


def here():
    return sys._getframe(1).f_lineno


def span():
    first = here()
    # Two lines between the calls.

    second = here()
    return second - first


def unused():
    pass
