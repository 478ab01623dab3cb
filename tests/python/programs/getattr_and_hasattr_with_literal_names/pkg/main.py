import operator

from . import tools


def run():
    return getattr(tools, "alpha")(), hasattr(tools, "beta"), vars(tools)["gamma"]()
