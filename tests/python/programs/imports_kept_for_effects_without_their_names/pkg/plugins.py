from .events import record

record("plugins loaded")


class PluginA:
    pass


class PluginB:
    pass
