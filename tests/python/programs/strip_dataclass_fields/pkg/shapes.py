from dataclasses import dataclass


@dataclass
class Point:
    # the origin
    x: int = 0
    y: int = 0


def unused():
    pass
