from .impl import compute

_LAZY = {"answer": compute}


def __getattr__(name):
    if name in _LAZY:
        return _LAZY[name]()
    raise AttributeError(name)


def __dir__():
    return sorted(list(globals()) + list(_LAZY))
