__all__ = ("Square", "unused_shape")


class Square:
    name = "square"


def unused_shape():
    return None
