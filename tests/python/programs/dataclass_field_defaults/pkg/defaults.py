DEFAULT_NAME = "thing"


def make_tags():
    return ["new"]


def unused():
    return "unused"
