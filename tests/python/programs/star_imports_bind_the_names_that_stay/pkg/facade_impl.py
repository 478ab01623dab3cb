__all__ = ["fac_a", "fac_b"]


def fac_a():
    pass


def fac_b():
    pass


def unused():
    pass
