def fetch(key):
    return "rest:" + key


def unused():
    return "unused"
