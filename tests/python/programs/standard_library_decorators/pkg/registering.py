from .registry import REGISTRY, wraps


@wraps
def registered():
    return "registered"


# The module's own `property`, beside the builtin one: it registers too.
def property(function):
    REGISTRY.append(function.__name__)
    return function


@property
def also_registered():
    return "also"
