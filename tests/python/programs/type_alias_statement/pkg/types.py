class Base:
    pass


type Pair = tuple[Base, Base]


def unused():
    return "unused"
