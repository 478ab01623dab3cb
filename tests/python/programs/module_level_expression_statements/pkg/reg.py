_BY_NAME = {}


def register(cls):
    _BY_NAME[cls.key] = cls


class A:
    key = "a"


class B:
    key = "b"


CLASSES = [A, B]
[register(c) for c in CLASSES]


def lookup(key):
    return _BY_NAME[key]


def unused():
    return "unused"
