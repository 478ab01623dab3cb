HANDLERS = {}


def register(name, handler):
    HANDLERS[name] = handler


def unused():
    return "unused"
