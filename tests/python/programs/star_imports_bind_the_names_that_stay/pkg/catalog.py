__all__ = ["first", "second"]


def first():
    return "first"


def second():
    return "second"


def unused():
    return "unused"
