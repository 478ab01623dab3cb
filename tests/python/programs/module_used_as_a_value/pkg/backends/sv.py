def select_one(key):
    return "sv:" + key


def unused():
    return "unused"
