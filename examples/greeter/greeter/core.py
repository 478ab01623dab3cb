import os
import json

from greeter.text.styles import plain

DEFAULT_GREETING = "Hello"
UNUSED_GREETING = "Howdy"


def greet(name, style=plain):
    return style(f"{DEFAULT_GREETING}, {name}!")


def farewell(name):
    return f"Goodbye, {name}."


class Greeter:
    def __init__(self, style=plain):
        self.style = style

    def hello(self, name):
        return greet(name, self.style)

    def to_json(self):
        return json.dumps({"style": self.style.__name__})


class Registry:
    """Nobody keeps a registry: removed by shaking."""

    def __init__(self):
        self.items = {}


def home_folder():
    return os.path.expanduser("~")
