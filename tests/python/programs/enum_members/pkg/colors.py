import enum

RED_VALUE = 1


class Color(enum.Enum):
    RED = RED_VALUE
    GREEN = 2
    BLUE = enum.auto()


def unused():
    return "unused"
