__all__ = ["dir_a", "dir_b"]


def dir_a():
    pass


def dir_b():
    pass


def unused():
    pass
