class Meta(type):
    registry = {}

    def __new__(mcls, name, bases, namespace):
        cls = super().__new__(mcls, name, bases, namespace)
        Meta.registry[name.lower()] = cls
        return cls


class Shape(metaclass=Meta):
    def sides(self):
        return 0


class Square(Shape):
    def sides(self):
        return 4


def unused():
    return "unused"
