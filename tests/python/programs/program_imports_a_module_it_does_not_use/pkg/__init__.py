def name():
    return "pkg"


def unused():
    return "unused"
