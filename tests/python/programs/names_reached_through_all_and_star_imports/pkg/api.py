__all__ = ["one"]
__all__ += ["two"]


def _make():
    return "two"


def one():
    return "one"


two = _make()


def unused():
    return "unused"
