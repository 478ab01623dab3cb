import importlib
import os


def load(name):
    module = importlib.import_module("pkg.readers." + name)
    return getattr(module, "Reader")()


def load_relative(name):
    module = importlib.import_module(f".{name}", package="pkg.readers")
    return getattr(module, "Reader")()


def read_data():
    with open(os.path.join(os.path.dirname(__file__), "extras", "data.txt")) as data:
        return data.read().strip()


def unused():
    return "unused"
