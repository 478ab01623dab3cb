def f():
    """Base."""
    return 1


# Extended in place: without its docstring, None += str fails.
f.__doc__ += " More."


def unused():
    pass
