import importlib


def __getattr__(name):
    if name == "fast":
        module = importlib.import_module("pkg.lazy.fast")
        return module
    raise AttributeError(name)
