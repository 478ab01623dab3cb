"""A plugin loaded by a computed name."""


def greet(name: str) -> str:
    # Read through getattr with a computed module.
    return "hello " + name


def farewell(name: str) -> str:
    """Kept: a computed name may read it."""
    return "bye " + name
