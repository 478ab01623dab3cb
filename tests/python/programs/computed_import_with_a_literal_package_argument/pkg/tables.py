from importlib import import_module


def table(version):
    name = f".unicode{version}"
    return import_module(name, "pkg._data").TABLE


def width(text):
    return len(text)


def unused():
    return "unused"
