REGISTRY = []


# The package's own decorator of the same plain name as functools.wraps: it registers.
def wraps(function):
    REGISTRY.append(function.__name__)
    return function
