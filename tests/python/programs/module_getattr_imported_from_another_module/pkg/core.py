def version():
    return "1.0"


def unused():
    return "unused"
