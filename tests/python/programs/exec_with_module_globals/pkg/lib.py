def add_one(x):
    return x + 1


def unused():
    return "unused"
