from . import facade


def names():
    return sorted(name for name in vars(facade) if name.startswith("fac_"))
