import importlib


def read(fallback=importlib.import_module("pkg.m").default):
    return fallback()


print(importlib.import_module("pkg.m").value)
print(__import__("pkg.m").m.other)
print(read())
