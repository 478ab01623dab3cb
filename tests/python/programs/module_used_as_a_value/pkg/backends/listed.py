__all__ = ["alpha", "beta"]


def alpha():
    return "alpha"


def beta():
    return "beta"


def unused():
    return "unused"
