value = 3
other = 4


def default():
    return 5


def unused():
    return "unused"
