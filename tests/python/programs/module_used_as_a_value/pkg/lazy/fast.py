def speed():
    return "fast"


def unused():
    return "unused"
