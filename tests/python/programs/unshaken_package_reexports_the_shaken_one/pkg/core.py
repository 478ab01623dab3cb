CONSTANT = 1


def hello():
    return "hello"


class Thing:
    pass


def unused():
    return "unused"
