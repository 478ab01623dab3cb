def used():
    return "used"


def unused():
    return "unused"
