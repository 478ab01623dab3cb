from typing import get_type_hints as hints


def scale(value: float, by: int = 2) -> float:
    return value * by


def describe():
    return sorted((name, kind.__name__) for name, kind in hints(scale).items())


def unused():
    pass
