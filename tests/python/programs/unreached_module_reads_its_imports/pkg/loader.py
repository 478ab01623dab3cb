import importlib


def load(name):
    return importlib.import_module(".".join([__name__.rpartition(".")[0], "plugins", name]))
