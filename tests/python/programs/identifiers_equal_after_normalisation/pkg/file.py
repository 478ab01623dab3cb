def name():
    return "file"


def unused():
    return "unused"
