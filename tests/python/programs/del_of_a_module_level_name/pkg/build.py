def build():
    return 21


def unused():
    return "unused"
