import sys

from . import handlers

REGISTRY = {}
REGISTRY["x"] = handlers.handle_x
sys.modules[__name__ + ".alias"] = handlers


def unused():
    return "unused"
