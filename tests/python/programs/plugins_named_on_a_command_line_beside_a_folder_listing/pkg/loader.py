import importlib
import os


def register_plugins(registry, folder, package):
    for file_name in sorted(os.listdir(folder)):
        if file_name.endswith(".py") and file_name != "__init__.py":
            importlib.import_module(package + "." + file_name[:-3]).register(registry)


def load_plugins(option):
    # "--load=a.b,c.d", as a linter's command line names its plugins.
    registry = []
    for name in option.partition("=")[2].split(","):
        importlib.import_module(name).register(registry)
    return registry


def unused():
    return "unused"
