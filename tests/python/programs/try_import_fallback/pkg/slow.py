FACTOR = 3


def x(n):
    return n * FACTOR


def speed():
    return "slow"


def unused():
    return "unused"
