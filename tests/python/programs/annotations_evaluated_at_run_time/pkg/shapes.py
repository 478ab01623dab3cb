from typing import NamedTuple, TypedDict

from .kinds import Area, Coord, ORIGIN, Size


class Pt(NamedTuple):
    x: Coord = ORIGIN
    y: Coord = ORIGIN


class Opts(TypedDict):
    size: Size


def area(width: Size, height: Size) -> Area:
    return Area(width * height)
