from pkg.event import Kind


class Circle(metaclass=Kind):
    pass


class Square(metaclass=Kind):
    pass
