print("legacy loaded")


def detect():
    return "detected"


def unused():
    return "unused"
