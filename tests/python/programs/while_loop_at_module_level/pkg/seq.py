LIMIT = 10
STRIDE = 3


def step(n):
    return n + STRIDE


def unused():
    return "unused"
