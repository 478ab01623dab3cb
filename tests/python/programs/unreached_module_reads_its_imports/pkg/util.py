def helper():
    return "helped"


def other():
    return "other"


def unused():
    return "unused"
