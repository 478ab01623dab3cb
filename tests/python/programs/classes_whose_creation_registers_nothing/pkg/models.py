REGISTRY = {}


class Named:
    def __init_subclass__(cls, **keywords):
        """Sets an attribute of the new class only."""
        super().__init_subclass__(**keywords)
        if not keywords:
            cls.label = cls.__name__
        cls.count: int = 0
        cls.count += 1


class Used(Named):
    pass


class UnusedNamed(Named):
    pass


class Registered:
    registry = []

    def __init_subclass__(cls, **keywords):
        super().__init_subclass__(**keywords)
        cls.registry.append(cls.__name__)


class Plugin(Registered):
    pass


class Meta(type):
    def __new__(mcs, name, bases, namespace):
        cls = super().__new__(mcs, name, bases, namespace)
        cls.made_by = "Meta"
        return cls


class Shape(metaclass=Meta):
    pass


class UnusedShape(Shape):
    pass


class Tracking(type):
    def __init__(cls, name, bases, namespace):
        super().__init__(name, bases, namespace)
        REGISTRY[name] = cls


class Tracked(metaclass=Tracking):
    pass


class AlsoTracked(Tracked):
    pass
