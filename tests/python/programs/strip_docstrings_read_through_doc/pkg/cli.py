"""The command line."""


def greet(name):
    """Greet someone."""
    return f"hello {name}"


def usage():
    # The help is made of the docstrings.
    return greet.__doc__


def unused():
    return 1
