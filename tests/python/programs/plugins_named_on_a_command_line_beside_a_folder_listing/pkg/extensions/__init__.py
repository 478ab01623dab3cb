from pkg.loader import register_plugins


def initialize(registry):
    register_plugins(registry, __path__[0], __name__)
