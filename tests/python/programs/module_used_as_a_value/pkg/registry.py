def register(module):
    return ",".join(getattr(module, name)() for name in module.__all__)
