__all__ = [
    "used",
    "unused_one",  # a comment beside a name that goes
    "_private_used",
]
__all__ += ["unused_two"]


def used():
    return "used"


def _private_used():
    return "private"


def unused_one():
    return 1


def unused_two():
    return 2
