import warnings


def old_greet(name):
    warnings.warn("old_greet is deprecated", DeprecationWarning)
    return "Hi " + name
