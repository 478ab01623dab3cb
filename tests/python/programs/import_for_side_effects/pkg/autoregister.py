from .registry import register


def handler():
    return "registered at import"


register("auto", handler)
