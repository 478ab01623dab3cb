import importlib


def __getattr__(name):
    if name in ("tools", "plugins"):
        return importlib.import_module("." + name, __name__)
    raise AttributeError(name)
