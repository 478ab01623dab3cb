NAME = "alpha"


def register(registry):
    registry.append(NAME)


def unused():
    return "unused"
