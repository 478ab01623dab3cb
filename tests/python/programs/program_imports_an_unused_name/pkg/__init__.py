def greet():
    return "hello"


def unused():
    return "unused"
