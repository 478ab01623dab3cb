from .events import record

record("absolute loaded")


def named():
    return "unused named"
