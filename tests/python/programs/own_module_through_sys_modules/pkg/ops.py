import sys

from .helpers import twice

_this = sys.modules[__name__]


def run(name, value):
    return getattr(_this, name)(value)


def run_other(name, value):
    return getattr(sys.modules["pkg.squares"], name)(value)


def double(x):
    return twice(x)


def triple(x):
    return 3 * x


def unused():
    return "unused"


from . import squares  # noqa: E402
