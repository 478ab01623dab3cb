def f(x: "Later") -> "list[Later]":
    return [x]


class Later:
    pass


def unused():
    return "unused"
