from functools import singledispatch


@singledispatch
def show(x):
    return "object"


def show_int(x: int) -> str:
    return "int"


# register reads the annotation of the first parameter.
show.register(show_int)


def unused():
    pass
