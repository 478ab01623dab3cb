"""No module imports this one: shaking leaves it alone and reports it."""


def lonely():
    return "nobody calls me"
