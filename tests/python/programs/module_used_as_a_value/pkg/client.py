from pkg.backends import listed, rest, sv
from pkg.registry import register

api = sv


def query(key):
    return api.select_one(key)


class Client:
    def __init__(self):
        self.api = rest

    def fetch(self, key):
        return self.api.fetch(key)


def describe():
    return register(listed)


def unused():
    return "unused"
