def h():
    return "sub f"


def other():
    return "other"


def unused():
    return "unused"
