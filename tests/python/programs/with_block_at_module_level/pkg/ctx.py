import contextlib

PREFIX = "config:"


@contextlib.contextmanager
def opened(name):
    print("open", name)
    yield name
    print("close", name)


def value(name):
    return PREFIX + name


def unused():
    return "unused"
