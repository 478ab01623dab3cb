START = 5


def bump():
    return 1


def unused():
    return "unused"
