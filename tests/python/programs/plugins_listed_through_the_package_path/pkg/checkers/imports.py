from pkg.checkers.base import NAME


def register(registry):
    registry.append(NAME)
