flag = None


def unused():
    return "unused"
