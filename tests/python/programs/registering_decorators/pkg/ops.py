HANDLERS = {}


def register(name):
    def decorate(function):
        HANDLERS[name] = function
        return function

    return decorate


@register("add")
def add(a, b):
    return a + b


@register("mul")
def mul(a, b):
    return a * b


def handle(name, a, b):
    return HANDLERS[name](a, b)


def unused():
    return "unused"
