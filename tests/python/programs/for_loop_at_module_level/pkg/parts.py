KEYS = ("a", "b")
SUFFIX = "!"


def make(key):
    return key.upper() + SUFFIX


def unused():
    return "unused"
