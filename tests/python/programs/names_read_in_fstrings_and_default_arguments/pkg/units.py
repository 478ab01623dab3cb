UNIT = "cm"
SCALE = 10


def unused():
    return "unused"
