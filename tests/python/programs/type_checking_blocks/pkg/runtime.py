class Square:
    def __init__(self, side):
        self.side = side


def side(shape):
    return shape.side


def unused():
    return 0
