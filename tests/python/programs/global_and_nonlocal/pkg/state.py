COUNTER = 0


def bump():
    global COUNTER
    COUNTER += 1
    return COUNTER


def make_accumulator():
    total = 0

    def add(n):
        nonlocal total
        total += n
        return total

    return add


def init():
    global CACHE
    CACHE = {"x": "cached x"}


def cached(key):
    return CACHE[key]


def unused():
    return "unused"
