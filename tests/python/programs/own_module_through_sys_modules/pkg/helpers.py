def twice(x):
    return x + x


def unused():
    return "unused"
