import importlib


def load():
    module = importlib.import_module("pkg.plugins.x")
    return getattr(module, "Plugin")().name()
