OFFSET = 100


def double(i):
    return i * 2


def triple(i):
    return i * 3


def describe(total):
    return f"total={total}"


def unused():
    return "unused"
