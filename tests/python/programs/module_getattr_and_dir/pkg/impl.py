def compute():
    return 42


def unused():
    return "unused"
