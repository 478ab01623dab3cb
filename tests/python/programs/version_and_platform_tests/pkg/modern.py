def load():
    return "modern"


def unused():
    return 0
