import importlib
import os


def register_plugins(registry, folder, package):
    # As linters load their checkers: every module of the folder, by its file's name.
    for file_name in sorted(os.listdir(folder)):
        if file_name.endswith(".py") and file_name != "__init__.py":
            module = importlib.import_module(package + "." + file_name[:-3])
            if hasattr(module, "register"):
                module.register(registry)


def unused():
    return "unused"
