"""The program's own entry: every definition stays, whoever calls it."""

import importlib


# Plugins are found by their names at run time.
def main(name: str) -> None:
    """Run the plugin named."""
    plugin = importlib.import_module("pkg.plugins." + name)

    print(getattr(plugin, "greet")("world"))


def unused(value: int) -> int:
    # Nothing calls this; the entry keeps it all the same.
    return value
