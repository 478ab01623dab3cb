class Coord(int):
    pass


class Size(int):
    pass


class Area(float):
    pass


ORIGIN = Coord(0)


def unused():
    return "unused"
